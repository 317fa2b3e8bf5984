#pragma once

#include <QListView>
#include <QStringList>

class LineListModel;

// A single-selection list of text lines over a light model; stays fast with 100,000 lines.
// A right-click does not select a line.
class KeyListBox : public QListView
{
    Q_OBJECT

public:
    explicit KeyListBox(QWidget *parent = nullptr);
    ~KeyListBox() override;

    int count() const;
    const QStringList &lines() const;
    QString line(int index) const; // throws IniError "List index out of bounds (i)" outside the list
    // Replaces every line; no line is selected afterwards.
    void setLines(const QStringList &lines);
    void clear();
    void deleteLine(int index); // throws as line() does

    int itemIndex() const; // the selected line, -1 when none
    void setItemIndex(int index); // an index outside the list selects none

    void setLineHeight(int pixels);

signals:
    void lineDoubleClicked(); // a double-click anywhere on the list, as the window framework gives it

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;

private:
    LineListModel *m_model;
    int m_lineHeight = 13;
};
