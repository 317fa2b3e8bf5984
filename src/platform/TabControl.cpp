#include "TabControl.h"

#include "TabCanvas.h"
#include "TabStripAccessible.h"
#include "WholeTextTip.h"

#include <QApplication>
#include <QHash>
#include <QHelpEvent>
#include <QKeySequence>
#include <QMetaMethod>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QSet>
#include <QShortcutEvent>
#include <QStyleOptionFocusRect>
#include <QStyleOptionTab>
#include <QStyleOptionTabWidgetFrame>
#include <QStylePainter>
#include <QToolButton>
#include <QToolTip>
#include <QWheelEvent>

#include <algorithm>
#include <cstdlib>
#include <limits>
#include <vector>

namespace {

constexpr qsizetype MaxTextLength = 4095;
constexpr int TextPadding = 6; // left and right of a tab's text
constexpr int RowPadding = 4; // above and below the text in the tab row
constexpr int PaneHeight = 8; // the page frame below the tab row
constexpr int DefaultDrawFlags = Qt::TextSingleLine | Qt::AlignVCenter | Qt::AlignHCenter | Qt::TextShowMnemonic;

// What tabText() gives and the tab shows of a text.
QStringView shownPart(const QString &text)
{
    return QStringView(text).left(MaxTextLength);
}

// The text as drawing with mnemonics shows it: each "&" goes and the character after it stays.
QString withoutMnemonics(QStringView text)
{
    QString shown;
    shown.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] == u'&' && ++i == text.size())
            break;
        shown.append(text[i]);
    }
    return shown;
}

// A tab's accelerator character in upper case, null when it has none; "&&" is a plain "&".
QChar mnemonicOf(QStringView text)
{
    for (qsizetype i = text.indexOf(u'&'); i >= 0 && i + 1 < text.size(); i = text.indexOf(u'&', i)) {
        if (text[i + 1] != u'&')
            return text[i + 1].isSpace() ? QChar() : text[i + 1].toUpper();
        i += 2;
    }
    return QChar();
}

int tabWidth(const QFontMetrics &metrics, const QString &text)
{
    const QStringView shown = shownPart(text);
    const int textWidth = shown.contains(u'&') ? metrics.horizontalAdvance(withoutMnemonics(shown))
                                               : metrics.horizontalAdvance(text, int(shown.size()));
    return textWidth + 2 * TextPadding;
}

int clampToInt(qint64 value)
{
    // Far-away tabs of a huge strip would overflow QRect's coordinates.
    constexpr qint64 limit = std::numeric_limits<int>::max() / 4;
    return int(std::clamp(value, -limit, limit));
}

} // namespace

struct TabControl::Private
{
    explicit Private(TabControl *owner)
        : q(owner)
    {
    }

    int rowHeight() const { return q->fontMetrics().height() + 2 * RowPadding; }
    int arrowSide() const { return rowHeight() - 2; }
    int tabsRight() const { return arrows ? q->width() - 2 * arrowSide() : q->width(); }
    // The tab under widget x, counting only tabs from the first in view; count() when beyond.
    int indexAtX(int x);
    // Where tab index starts, counted from the start of the first tab in view.
    qint64 offsetOf(int index);

    QToolButton *createArrow(Qt::ArrowType arrow, const char *name, int step);
    int widthOf(int index);
    // Extends the known lefts to lefts[index]; index may be count().
    void measureTo(int index);
    // Extends the known lefts past x, counted from the start of tab 0, or to every tab.
    void measurePast(qint64 x);
    void forgetWidths();
    void relayout();
    void syncArrows();
    void ensureVisible(int index);
    void scrollBy(int step);
    void select(int index, bool scrollIntoView);
    void updateAround(int index);
    // Where the strip shows its focus while no tab is current: around the row of tabs.
    QRect noTabFocusRect() const { return QRect(0, 0, tabsRight(), rowHeight()).adjusted(1, 1, -2, -2); }
    void updateFocusShown(int index);
    void updateShortcuts();
    void activateMnemonic(QChar letter);
    void paintTab(QStylePainter &painter, int index, bool ownerDrawn);
    void showToolTip(QHelpEvent *event);

    TabControl *q;
    QStringList texts;
    // Widths are measured when a tab is first laid out, not when it is added: text shaping is
    // the dearest part of a tab, and a file of 10,000 sections shows a dozen of them. Layout
    // works from the first tab in view, so that a jump far along measures only where it lands.
    std::vector<int> widths; // -1 until measured
    // lefts[i] is where tab i starts, counted from the start of tab 0, known for a prefix of the
    // tabs: the start, and as far as a question about a distant tab needed.
    std::vector<qint64> lefts{0};
    int current = -1;
    int first = 0; // the first tab in view
    int maxFirst = 0; // scrolling further would only show empty space
    bool arrows = false;
    QToolButton *scrollLeft = nullptr;
    QToolButton *scrollRight = nullptr;
    QHash<QChar, int> shortcuts; // accelerator character -> shortcut id
    int wheelRest = 0; // a touchpad's steps short of a whole notch
};

QToolButton *TabControl::Private::createArrow(Qt::ArrowType arrow, const char *name, int step)
{
    auto *button = new QToolButton(q);
    button->setObjectName(QString::fromLatin1(name));
    button->setAccessibleName(step < 0 ? QStringLiteral("Scroll tabs left") : QStringLiteral("Scroll tabs right"));
    button->setArrowType(arrow);
    button->setAutoRepeat(true);
    button->setFocusPolicy(Qt::NoFocus);
    // NOTE: otherwise a right press here would open the strip's context menu; eventFilter
    // keeps the other buttons' presses from reaching the strip as well.
    button->setContextMenuPolicy(Qt::PreventContextMenu);
    button->installEventFilter(q);
    button->hide();
    QObject::connect(button, &QToolButton::clicked, q, [this, step] { scrollBy(step); });
    return button;
}

int TabControl::Private::indexAtX(int x)
{
    // x lies within the strip, so this walks over the tabs in view only.
    int index = first;
    for (qint64 right = 0; index < texts.size() && right + widthOf(index) <= x; ++index)
        right += widthOf(index);
    return index;
}

qint64 TabControl::Private::offsetOf(int index)
{
    constexpr int nearby = 64; // more than the strip shows
    if (lefts.size() <= size_t(std::max(index, first)) && std::abs(index - first) <= nearby) {
        qint64 offset = 0;
        for (int i = first; i < index; ++i)
            offset += widthOf(i);
        for (int i = index; i < first; ++i)
            offset -= widthOf(i);
        return offset;
    }
    measureTo(std::max(index, first));
    return lefts[size_t(index)] - lefts[size_t(first)];
}

int TabControl::Private::widthOf(int index)
{
    int &width = widths[size_t(index)];
    if (width < 0)
        width = tabWidth(q->fontMetrics(), texts[index]);
    return width;
}

void TabControl::Private::measureTo(int index)
{
    while (lefts.size() <= size_t(index))
        lefts.push_back(lefts.back() + widthOf(int(lefts.size()) - 1));
}

void TabControl::Private::measurePast(qint64 x)
{
    while (lefts.back() <= x && lefts.size() <= size_t(texts.size()))
        lefts.push_back(lefts.back() + widthOf(int(lefts.size()) - 1));
}

void TabControl::Private::forgetWidths()
{
    widths.assign(size_t(texts.size()), -1);
    lefts.assign(1, 0);
}

void TabControl::Private::relayout()
{
    measurePast(q->width());
    arrows = lefts.back() > q->width();
    const int side = arrowSide();
    scrollLeft->setGeometry(q->width() - 2 * side, 1, side, side);
    scrollRight->setGeometry(q->width() - side, 1, side, side);
    scrollLeft->setVisible(arrows);
    scrollRight->setVisible(arrows);

    // Scrolling stops at the first tab from which the rest fit: found from the end, so only
    // the last tabs need measuring.
    const int right = tabsRight();
    int fits = int(texts.size());
    for (qint64 tail = 0; fits > 0 && tail + widthOf(fits - 1) <= right; --fits)
        tail += widthOf(fits - 1);
    maxFirst = std::max(0, std::min(fits, int(texts.size()) - 1));
    first = std::clamp(first, 0, maxFirst);
    syncArrows();
}

void TabControl::Private::syncArrows()
{
    scrollLeft->setEnabled(first > 0);
    scrollRight->setEnabled(first < maxFirst);
}

void TabControl::Private::ensureVisible(int index)
{
    if (index < 0)
        return;
    if (index < first) {
        first = index;
    } else {
        // The first tab from which this one still ends inside the strip; itself when too wide.
        const int right = tabsRight();
        int start = index;
        for (qint64 span = widthOf(index); start > first && span + widthOf(start - 1) <= right; --start)
            span += widthOf(start - 1);
        first = start;
    }
    first = std::min(first, maxFirst);
    syncArrows();
}

void TabControl::Private::scrollBy(int step)
{
    const int before = first;
    first = std::clamp(first + step, 0, maxFirst);
    syncArrows();
    if (first != before)
        q->update();
}

void TabControl::Private::select(int index, bool scrollIntoView)
{
    const int before = first;
    const int old = current;
    current = index;
    if (scrollIntoView)
        ensureVisible(index);
    if (first != before) {
        q->update();
    } else {
        updateFocusShown(old);
        updateFocusShown(index);
    }
    if (index != old)
        TabStripAccessible::announceCurrentTab(q, index);
}

void TabControl::Private::updateAround(int index)
{
    if (index < 0 || index >= texts.size())
        return;
    // The neighbours draw their borders by whether the tab beside them is current, above the
    // pane; the current tab also opens the pane's edge below it, down to the strip's bottom.
    // NOTE: the pane is exposed below this one tab only. Qt's raster engine hands a translucent
    // line of 96 pixels or more to its thread pool and waits for it, which costs a click more
    // than drawing the line; the pane's shades are translucent.
    const int last = int(texts.size()) - 1;
    const QRect area = q->tabRect(std::max(index - 1, 0)) | q->tabRect(std::min(index + 1, last));
    const int overlap = q->style()->pixelMetric(QStyle::PM_TabBarBaseOverlap, nullptr, q);
    const QRect tab = q->tabRect(index);
    q->update(QRegion(area.left() - 2, 0, area.width() + 4, rowHeight() - overlap)
              | QRect(tab.left() - 2, 0, tab.width() + 4, q->height()));
}

// The focus frame of tab index, or of the whole row when index is -1 and the strip has the focus.
void TabControl::Private::updateFocusShown(int index)
{
    if (index < 0 && q->hasFocus())
        q->update(noTabFocusRect().adjusted(-1, -1, 1, 1));
    else
        updateAround(index);
}

void TabControl::Private::updateShortcuts()
{
    QSet<QChar> wanted;
    for (const QString &text : std::as_const(texts)) {
        const QChar letter = mnemonicOf(shownPart(text));
        if (!letter.isNull())
            wanted.insert(letter);
    }
    for (auto it = shortcuts.begin(); it != shortcuts.end();) {
        if (wanted.contains(it.key())) {
            ++it;
        } else {
            q->releaseShortcut(it.value());
            it = shortcuts.erase(it);
        }
    }
    // One shortcut per accelerator character, not per tab, so that many tabs stay cheap.
    for (const QChar letter : std::as_const(wanted)) {
        if (!shortcuts.contains(letter)) {
            const QKeySequence keys(QKeyCombination(Qt::AltModifier, Qt::Key(letter.unicode())));
            shortcuts.insert(letter, q->grabShortcut(keys, Qt::WindowShortcut));
        }
    }
}

void TabControl::Private::activateMnemonic(QChar letter)
{
    const int count = int(texts.size());
    // Start after the current tab, so that tabs sharing a letter take turns.
    for (int step = 1; step <= count; ++step) {
        const int index = (current + step) % count;
        if (mnemonicOf(shownPart(texts[index])) == letter) {
            if (index != current) {
                select(index, true);
                emit q->changed();
            }
            return;
        }
    }
}

void TabControl::Private::paintTab(QStylePainter &painter, int index, bool ownerDrawn)
{
    const bool active = index == current;
    const int count = int(texts.size());
    QStyleOptionTab option;
    option.initFrom(q);
    option.state &= ~(QStyle::State_HasFocus | QStyle::State_MouseOver);
    if (active)
        option.state |= QStyle::State_Selected | (q->hasFocus() ? QStyle::State_HasFocus : QStyle::State_None);
    option.rect = q->tabRect(index);
    option.shape = QTabBar::RoundedNorth;
    option.position = count == 1         ? QStyleOptionTab::OnlyOneTab
                      : index == 0         ? QStyleOptionTab::Beginning
                      : index == count - 1 ? QStyleOptionTab::End
                                           : QStyleOptionTab::Middle;
    option.selectedPosition = current == index - 1   ? QStyleOptionTab::PreviousIsSelected
                              : current == index + 1 ? QStyleOptionTab::NextIsSelected
                                                     : QStyleOptionTab::NotAdjacent;
    painter.drawControl(QStyle::CE_TabBarTabShape, option);

    // Inside the frame; the current tab stands taller than the others.
    const int lowered = active ? 0 : 2;
    const QRect inner = option.rect.adjusted(3, 3 + lowered, -3, -1);
    const QPalette &palette = q->palette();
    TabCanvas canvas(painter, palette.color(QPalette::Button), q->font(), palette.color(QPalette::WindowText));
    painter.save();
    painter.setClipRect(inner, Qt::IntersectClip);
    if (ownerDrawn) {
        emit q->drawTab(canvas, index, inner, active);
    } else {
        canvas.fillRect(inner);
        canvas.drawText(inner, q->tabText(index), DefaultDrawFlags);
    }
    painter.restore();

    if (active && q->hasFocus()) {
        QStyleOptionFocusRect focus;
        focus.initFrom(q);
        // Shown however the focus came, as the arrow keys work on the strip whenever it has it.
        focus.state |= QStyle::State_KeyboardFocusChange;
        focus.rect = inner.adjusted(1, 1, -1, -1);
        focus.backgroundColor = palette.color(QPalette::Button);
        painter.drawPrimitive(QStyle::PE_FrameFocusRect, focus);
    }
}

// Only a tab whose text is cut off, by the scroll arrows or at the length a tab holds, has a
// tooltip; it shows the text as the tab would, without the "&" markers.
void TabControl::Private::showToolTip(QHelpEvent *event)
{
    const int index = q->tabAt(event->pos());
    const QRect tab = q->tabRect(index);
    const bool cutOff = index >= 0 && (tab.right() - TextPadding >= tabsRight() || texts[index].size() > MaxTextLength);
    if (!cutOff) {
        QToolTip::hideText();
        event->ignore();
        return;
    }
    const QRect shown = tab & QRect(0, 0, tabsRight(), rowHeight());
    QToolTip::showText(event->globalPos(), wholeTextTip(withoutMnemonics(texts[index])), q, shown);
}

TabControl::TabControl(QWidget *parent)
    : QWidget(parent)
    , d(std::make_unique<Private>(this))
{
    d->scrollLeft = d->createArrow(Qt::LeftArrow, "scrollLeft", -1);
    d->scrollRight = d->createArrow(Qt::RightArrow, "scrollRight", 1);
    setFocusPolicy(Qt::StrongFocus);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    TabStripAccessible::install();
}

TabControl::~TabControl() = default;

int TabControl::count() const
{
    return int(d->texts.size());
}

const QStringList &TabControl::tabs() const
{
    return d->texts;
}

QString TabControl::tabText(int index) const
{
    if (index < 0 || index >= count())
        throw TabError(QStringLiteral("Failed to retrieve tab at index %1").arg(index).toStdString());
    return d->texts[index].left(MaxTextLength);
}

void TabControl::setTabs(const QStringList &texts)
{
    d->texts = texts;
    d->forgetWidths();
    d->current = texts.isEmpty() ? -1 : 0;
    d->first = 0;
    d->relayout();
    d->updateShortcuts();
    update();
}

void TabControl::addTabs(const QStringList &texts)
{
    const int before = count();
    d->texts.append(texts);
    d->widths.resize(size_t(d->texts.size()), -1);
    if (before == 0 && !texts.isEmpty())
        d->current = 0;
    d->relayout();
    d->updateShortcuts();
    update();
}

void TabControl::deleteTab(int index)
{
    if (index < 0 || index >= count())
        throw TabError(QStringLiteral("Failed to delete tab at index %1").arg(index).toStdString());
    d->texts.removeAt(index);
    d->widths.erase(d->widths.begin() + index);
    // Where the tab's right edge is known, the known lefts after it move left by its width.
    if (size_t(index) + 1 < d->lefts.size()) {
        const auto next = d->lefts.begin() + index + 1;
        const qint64 width = *next - d->lefts[size_t(index)];
        for (auto it = d->lefts.erase(next); it != d->lefts.end(); ++it)
            *it -= width;
    }
    if (index == d->current)
        d->current = -1;
    else if (index < d->current)
        --d->current;
    if (index < d->first)
        --d->first;
    d->relayout();
    d->updateShortcuts();
    update();
}

void TabControl::clearTabs()
{
    d->texts.clear();
    d->forgetWidths();
    d->current = -1;
    d->first = 0;
    d->relayout();
    d->updateShortcuts();
    update();
}

int TabControl::indexOf(const QString &text) const
{
    for (qsizetype i = 0; i < d->texts.size(); ++i) {
        if (QString::compare(d->texts[i], text, Qt::CaseInsensitive) == 0)
            return int(i);
    }
    return -1;
}

int TabControl::currentIndex() const
{
    return d->current;
}

void TabControl::setCurrentIndex(int index)
{
    d->select(index >= 0 && index < count() ? index : -1, true);
}

QRect TabControl::tabRect(int index) const
{
    if (index < 0 || index >= count())
        return QRect();
    return QRect(clampToInt(d->offsetOf(index)), 0, d->widthOf(index), d->rowHeight());
}

QString TabControl::shownText(int index) const
{
    return withoutMnemonics(shownPart(d->texts.at(index)));
}

void TabControl::activateTab(int index)
{
    if (index < 0 || index >= count())
        return;
    if (index != d->current) {
        d->select(index, true);
        emit changed();
    }
    emit activated();
}

int TabControl::tabAt(const QPoint &pos) const
{
    if (pos.y() < 0 || pos.y() >= d->rowHeight() || pos.x() < 0 || pos.x() >= d->tabsRight())
        return -1;
    const int index = d->indexAtX(pos.x());
    return index < count() ? index : -1;
}

QSize TabControl::sizeHint() const
{
    const int height = d->rowHeight() + PaneHeight;
    d->measurePast(20 * height); // wider than that counts as that wide
    return QSize(int(std::clamp<qint64>(d->lefts.back(), 4 * height, 20 * height)), height);
}

QSize TabControl::minimumSizeHint() const
{
    return QSize(4 * d->arrowSide(), d->rowHeight() + PaneHeight);
}

bool TabControl::event(QEvent *event)
{
    switch (event->type()) {
    case QEvent::Shortcut: {
        const QKeySequence keys = static_cast<QShortcutEvent *>(event)->key();
        if (!keys.isEmpty())
            d->activateMnemonic(QChar(char16_t(keys[0].key())));
        return true;
    }
    case QEvent::ToolTip:
        d->showToolTip(static_cast<QHelpEvent *>(event));
        return true;
    case QEvent::FontChange:
        d->forgetWidths();
        d->relayout();
        updateGeometry();
        update();
        break;
    case QEvent::StyleChange:
        d->relayout();
        update();
        break;
    default:
        break;
    }
    return QWidget::event(event);
}

void TabControl::paintEvent(QPaintEvent *event)
{
    QStylePainter painter(this);
    const QRegion &exposed = event->region();
    const int row = d->rowHeight();

    QStyleOptionTabWidgetFrame pane;
    pane.initFrom(this);
    pane.shape = QTabBar::RoundedNorth;
    pane.lineWidth = style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, this);
    const int overlap = style()->pixelMetric(QStyle::PM_TabBarBaseOverlap, nullptr, this);
    pane.rect = QRect(0, row - overlap, width(), height() - row + overlap);
    pane.tabBarRect = QRect(0, 0, d->tabsRight(), row);
    // Part by part, so that none of its lines is drawn wider than the part exposed.
    for (const QRect &part : exposed & pane.rect) {
        painter.setClipRect(part);
        painter.drawPrimitive(QStyle::PE_FrameTabWidget, pane);
    }

    // Only the tabs that meet the exposed region are drawn, found by walking the tabs in view:
    // a click exposes the old and the new current tab, which may lie apart.
    std::vector<int> exposedTabs;
    for (const QRect &rect : exposed) {
        const int left = std::max(rect.left() - 2, 0);
        const int right = std::min(rect.right() + 2, d->tabsRight() - 1);
        if (count() == 0 || left > right || rect.top() > row + overlap)
            continue;
        for (int index = d->indexAtX(left), end = std::min(d->indexAtX(right), count() - 1); index <= end; ++index)
            exposedTabs.push_back(index);
    }
    std::sort(exposedTabs.begin(), exposedTabs.end());
    exposedTabs.erase(std::unique(exposedTabs.begin(), exposedTabs.end()), exposedTabs.end());
    const bool ownerDrawn = isSignalConnected(QMetaMethod::fromSignal(&TabControl::drawTab));
    painter.setClipRect(QRect(0, 0, d->tabsRight(), height()));
    for (const int index : exposedTabs) {
        if (index != d->current)
            d->paintTab(painter, index, ownerDrawn);
    }
    // Last, so that the raised tab lies over its neighbours.
    if (std::binary_search(exposedTabs.begin(), exposedTabs.end(), d->current))
        d->paintTab(painter, d->current, ownerDrawn);

    // With no tab current (after Delete Section, or before a file is open) the focus would
    // otherwise be nowhere to be seen.
    if (d->current < 0 && hasFocus() && exposed.intersects(d->noTabFocusRect())) {
        QStyleOptionFocusRect focus;
        focus.initFrom(this);
        focus.state |= QStyle::State_KeyboardFocusChange;
        focus.rect = d->noTabFocusRect();
        focus.backgroundColor = palette().color(QPalette::Window);
        painter.drawPrimitive(QStyle::PE_FrameFocusRect, focus);
    }
}

// Only the current tab, or the row while no tab is current, shows the focus: QWidget's own
// handlers would repaint the whole strip, and every click moves the focus here and on to the
// scratch pad.
void TabControl::focusInEvent(QFocusEvent *)
{
    d->updateFocusShown(d->current);
}

void TabControl::focusOutEvent(QFocusEvent *)
{
    // NOTE: the strip no longer has the focus here, so the row is named outright.
    if (d->current < 0)
        update(d->noTabFocusRect().adjusted(-1, -1, 1, 1));
    else
        d->updateAround(d->current);
}

void TabControl::mousePressEvent(QMouseEvent *event)
{
    const QPoint pos = event->position().toPoint();
    if (event->button() == Qt::LeftButton) {
        const int index = tabAt(pos);
        if (index >= 0 && index != d->current) {
            d->select(index, false);
            emit changed();
        }
    }
    event->accept();
    emit pressed(event->button(), event->modifiers(), pos);
}

void TabControl::mouseDoubleClickEvent(QMouseEvent *event)
{
    // The second press of a double-click counts as a press of its own.
    mousePressEvent(event);
}

void TabControl::keyPressEvent(QKeyEvent *event)
{
    const bool plain = (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
    const int key = event->key();
    if (plain && (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Space) && d->current >= 0) {
        event->accept();
        emit activated();
        return;
    }
    if (!plain || (event->key() != Qt::Key_Left && event->key() != Qt::Key_Right) || count() == 0) {
        QWidget::keyPressEvent(event);
        return;
    }
    const int step = event->key() == Qt::Key_Right ? 1 : -1;
    const int index = std::clamp(d->current + step, 0, count() - 1);
    if (index != d->current) {
        d->select(index, true);
        emit changed();
    }
    event->accept();
}

void TabControl::wheelEvent(QWheelEvent *event)
{
    // With hundreds of tabs the arrows alone are slow: a notch scrolls as many tabs as a list
    // scrolls lines. The current tab stays as it is.
    constexpr int Notch = 120;
    const QPoint delta = event->angleDelta();
    d->wheelRest += delta.y() != 0 ? delta.y() : delta.x();
    const int notches = d->wheelRest / Notch;
    d->wheelRest -= notches * Notch;
    if (notches != 0)
        d->scrollBy(-notches * QApplication::wheelScrollLines());
    event->accept();
}

QVariant TabControl::inputMethodQuery(Qt::InputMethodQuery query) const
{
    // Where a keyboard-opened context menu appears: at the current tab.
    if (query == Qt::ImCursorRectangle && d->current >= 0)
        return tabRect(d->current);
    return QWidget::inputMethodQuery(query);
}

void TabControl::resizeEvent(QResizeEvent *event)
{
    d->relayout();
    QWidget::resizeEvent(event);
}

bool TabControl::eventFilter(QObject *watched, QEvent *event)
{
    // Only a left press works a scroll arrow; other buttons there do nothing at all.
    const bool arrow = watched == d->scrollLeft || watched == d->scrollRight;
    const bool press = event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonDblClick;
    if (arrow && press && static_cast<QMouseEvent *>(event)->button() != Qt::LeftButton) {
        event->accept();
        return true;
    }
    return QWidget::eventFilter(watched, event);
}
