#include "TabControl.h"

#include "TabCanvas.h"

#include <QHash>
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

#include <algorithm>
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
    int indexAtX(int x) const;

    QToolButton *createArrow(Qt::ArrowType arrow, const char *name, int step);
    void measureFrom(int index);
    void relayout();
    void syncArrows();
    void ensureVisible(int index);
    void scrollBy(int step);
    void select(int index, bool scrollIntoView);
    void updateAround(int index);
    void updateShortcuts();
    void activateMnemonic(QChar letter);
    void paintTab(QStylePainter &painter, int index, bool ownerDrawn);

    TabControl *q;
    QStringList texts;
    // lefts[i] is where tab i starts, counted from the start of tab 0; lefts.back() is the total.
    std::vector<qint64> lefts{0};
    int current = -1;
    int first = 0; // the first tab in view
    int maxFirst = 0; // scrolling further would only show empty space
    bool arrows = false;
    QToolButton *scrollLeft = nullptr;
    QToolButton *scrollRight = nullptr;
    QHash<QChar, int> shortcuts; // accelerator character -> shortcut id
};

QToolButton *TabControl::Private::createArrow(Qt::ArrowType arrow, const char *name, int step)
{
    auto *button = new QToolButton(q);
    button->setObjectName(QString::fromLatin1(name));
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

int TabControl::Private::indexAtX(int x) const
{
    const qint64 at = lefts[size_t(first)] + x;
    const auto after = std::upper_bound(lefts.begin(), lefts.end(), at);
    return std::max(first, int(after - lefts.begin()) - 1);
}

void TabControl::Private::measureFrom(int index)
{
    const QFontMetrics metrics = q->fontMetrics();
    lefts.resize(size_t(index) + 1);
    lefts.reserve(size_t(texts.size()) + 1);
    for (qsizetype i = index; i < texts.size(); ++i)
        lefts.push_back(lefts.back() + tabWidth(metrics, texts[i]));
}

void TabControl::Private::relayout()
{
    const qint64 total = lefts.back();
    arrows = total > q->width();
    const int side = arrowSide();
    scrollLeft->setGeometry(q->width() - 2 * side, 1, side, side);
    scrollRight->setGeometry(q->width() - side, 1, side, side);
    scrollLeft->setVisible(arrows);
    scrollRight->setVisible(arrows);

    const auto lastTab = lefts.end() - 1;
    const auto fits = std::lower_bound(lefts.begin(), lastTab, total - tabsRight());
    maxFirst = std::max(0, std::min(int(fits - lefts.begin()), int(texts.size()) - 1));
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
        const auto from = lefts.begin() + first;
        const auto to = lefts.begin() + index;
        // The first tab from which this one still ends inside the strip; itself when too wide.
        const auto start = std::lower_bound(from, to, lefts[size_t(index) + 1] - tabsRight());
        first = int(start - lefts.begin());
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
        updateAround(old);
        updateAround(index);
    }
}

void TabControl::Private::updateAround(int index)
{
    if (index < 0 || index >= texts.size())
        return;
    // The neighbours draw their borders by whether the tab beside them is current.
    const int last = int(texts.size()) - 1;
    const QRect area = q->tabRect(std::max(index - 1, 0)) | q->tabRect(std::min(index + 1, last));
    const int overlap = q->style()->pixelMetric(QStyle::PM_TabBarBaseOverlap, nullptr, q);
    q->update(area.adjusted(-2, -2, 2, 2 + overlap));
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

TabControl::TabControl(QWidget *parent)
    : QWidget(parent)
    , d(std::make_unique<Private>(this))
{
    d->scrollLeft = d->createArrow(Qt::LeftArrow, "scrollLeft", -1);
    d->scrollRight = d->createArrow(Qt::RightArrow, "scrollRight", 1);
    setFocusPolicy(Qt::StrongFocus);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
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
    d->measureFrom(0);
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
    d->measureFrom(before);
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
    const auto next = d->lefts.begin() + index + 1;
    const qint64 width = *next - d->lefts[size_t(index)];
    for (auto it = d->lefts.erase(next); it != d->lefts.end(); ++it)
        *it -= width;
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
    d->lefts.assign(1, 0);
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
    const qint64 left = d->lefts[size_t(index)];
    return QRect(clampToInt(left - d->lefts[size_t(d->first)]), 0,
                 clampToInt(d->lefts[size_t(index) + 1] - left), d->rowHeight());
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
    case QEvent::FocusIn:
    case QEvent::FocusOut:
        d->updateAround(d->current);
        break;
    case QEvent::FontChange:
        d->measureFrom(0);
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
    const QRect exposed = event->rect();
    const int row = d->rowHeight();

    QStyleOptionTabWidgetFrame pane;
    pane.initFrom(this);
    pane.shape = QTabBar::RoundedNorth;
    pane.lineWidth = style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, this);
    const int overlap = style()->pixelMetric(QStyle::PM_TabBarBaseOverlap, nullptr, this);
    pane.rect = QRect(0, row - overlap, width(), height() - row + overlap);
    pane.tabBarRect = QRect(0, 0, d->tabsRight(), row);
    if (exposed.intersects(pane.rect))
        painter.drawPrimitive(QStyle::PE_FrameTabWidget, pane);

    // Only the tabs that meet the exposed rect, found by binary search, are drawn.
    const int left = std::max(exposed.left() - 2, 0);
    const int right = std::min(exposed.right() + 2, d->tabsRight() - 1);
    if (count() == 0 || left > right || exposed.top() > row + overlap)
        return;
    const int begin = d->indexAtX(left);
    const int end = std::min(d->indexAtX(right), count() - 1);
    const bool ownerDrawn = isSignalConnected(QMetaMethod::fromSignal(&TabControl::drawTab));
    painter.setClipRect(QRect(0, 0, d->tabsRight(), height()));
    for (int index = begin; index <= end && index < count(); ++index) {
        if (index != d->current)
            d->paintTab(painter, index, ownerDrawn);
    }
    // Last, so that the raised tab lies over its neighbours.
    if (d->current >= begin && d->current <= end && d->current < count())
        d->paintTab(painter, d->current, ownerDrawn);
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
