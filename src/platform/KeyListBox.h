#pragma once

#include <QListView>
#include <QStringList>

#include <memory>

class LineListModel;
class WidestLine;

// A single-selection list of text lines over a light model; stays fast with 100,000 lines.
// A right-click does not select a line. A line cut off at the edge shows whole in its tooltip.
// The arrows, Home, End and the page keys select the line they land on.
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
    // A horizontal scroll bar when a line is wider than the list; off until asked for.
    void setScrollsSideways(bool on);

signals:
    void lineDoubleClicked(); // a double-click anywhere on the list, as the window framework gives it

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    // Width available to a line's text while the vertical scroll bar shows.
    int textWidthWithoutScrolling() const;
    void measureWidestLine(const QStringList &lines);
    void remeasureWidestLine();
    // Tells assistive tools which line has the focus frame, and that it is selected if it is.
    void announceCurrentLine();

    LineListModel *m_model;
    int m_lineHeight = 13;
    bool m_scrollsSideways = false;
    std::unique_ptr<WidestLine> m_widestLine; // made for the list's font
    int m_widestText = 0;
    int m_measuredAbove = 0; // lines no wider than this may be unmeasured
};
