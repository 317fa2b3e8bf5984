#pragma once

#include "IniError.h"

#include <QStringList>
#include <QWidget>

#include <memory>

class TabCanvas;

// A tab index that the strip does not hold, or a failed clear.
class TabError : public IniError
{
public:
    using IniError::IniError;
};

// A single row of owner-drawn tabs, each as wide as its text, with scroll arrows when they do
// not fit. Cheap with tens of thousands of tabs: a tab's width is measured when it is first
// laid out, and only the visible tabs are painted.
class TabControl : public QWidget
{
    Q_OBJECT

public:
    explicit TabControl(QWidget *parent = nullptr);
    ~TabControl() override;

    int count() const;
    const QStringList &tabs() const;
    // At most 4095 characters. Throws TabError "Failed to retrieve tab at index <i>".
    QString tabText(int index) const;
    // Replaces every tab; the first becomes current, none when texts is empty.
    void setTabs(const QStringList &texts);
    // Appends; when the strip had no tabs, the first added becomes current.
    void addTabs(const QStringList &texts);
    // Throws TabError "Failed to delete tab at index <i>". Deleting the current tab leaves none
    // current; deleting one before it keeps the same tab current.
    void deleteTab(int index);
    void clearTabs();
    // The first tab whose text equals text without regard to case; -1 when none.
    int indexOf(const QString &text) const;

    int currentIndex() const; // -1 when no tab is current
    // Makes a tab current from the program: -1 (or any index the strip does not hold) leaves
    // none current; no changed() signal. The strip scrolls so that the current tab is visible.
    void setCurrentIndex(int index);

    QRect tabRect(int index) const; // in widget coordinates, also for tabs scrolled out of view
    int tabAt(const QPoint &pos) const; // -1 when no tab is there
    // The text as the tab shows it: without the "&" markers.
    QString shownText(int index) const;
    // What a left click on the tab and then Return do: makes it current and asks for its section.
    void activateTab(int index);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

signals:
    // The user made another tab current: a left press, the arrow keys (one step, no wrap; from
    // no current tab either arrow makes the first current), or an Alt+letter accelerator taken
    // from a "&" in a tab's text (the next such tab after the current one, wrapping around).
    void changed();
    // Any mouse button pressed on the strip, the second press of a double-click too; emitted
    // after the strip has handled the press (a left press on a tab has made it current and
    // emitted changed()). Presses on the scroll arrows only scroll and are not reported.
    void pressed(Qt::MouseButton button, Qt::KeyboardModifiers modifiers, const QPoint &pos);
    // Paint one tab; connect directly. active is true for the current tab.
    void drawTab(TabCanvas &canvas, int index, const QRect &rect, bool active);
    // Return, Enter or Space on the strip: the user asks for the current tab's section.
    void activated();

protected:
    bool event(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    QVariant inputMethodQuery(Qt::InputMethodQuery query) const override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    struct Private;
    std::unique_ptr<Private> d;
};
