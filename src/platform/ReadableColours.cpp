/*
 * Measures the contrast of two colours from their relative luminance and uses it to show chosen
 * labels in the program's blue or in the palette's link colour. The choice is made again whenever
 * the label's palette or the application's palette changes.
 */
#include "ReadableColours.h"

#include <QApplication>
#include <QEvent>
#include <QLabel>
#include <QPalette>

#include <algorithm>
#include <cmath>

namespace {

double relativeLuminance(const QColor &colour)
{
    const auto linear = [](double channel) {
        // Undoes the sRGB gamma of one channel; 0.5, for example, becomes about 0.214.
        return channel <= 0.03928 ? channel / 12.92 : std::pow((channel + 0.055) / 1.055, 2.4);
    };
    const QColor rgb = colour.toRgb();
    return 0.2126 * linear(rgb.redF()) + 0.7152 * linear(rgb.greenF()) + 0.0722 * linear(rgb.blueF());
}

void colourLabel(QLabel *label)
{
    // The application's palette, already the new one while the windows are told of a change.
    const QPalette scheme = QApplication::palette(label->window());
    const QColor wanted = blueReads(scheme) ? ProgramBlue : scheme.color(QPalette::Link);
    // setPalette sends the label a PaletteChange, which the filter answers by calling this again;
    // returning when the colour already matches ends that loop.
    if (label->palette().color(QPalette::Active, QPalette::WindowText) == wanted)
        return;
    QPalette own = label->palette();
    own.setColor(QPalette::Active, QPalette::WindowText, wanted);
    own.setColor(QPalette::Inactive, QPalette::WindowText, wanted);
    label->setPalette(own);
}

class SchemeFollower : public QObject
{
public:
    explicit SchemeFollower(QLabel *label)
        : QObject(label)
        , m_label(label)
    {
        // Filtering the label's own events catches both its palette changes and the application's.
        label->installEventFilter(this);
        colourLabel(label);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched == m_label
            && (event->type() == QEvent::PaletteChange || event->type() == QEvent::ApplicationPaletteChange))
            colourLabel(m_label);
        return false;
    }

private:
    QLabel *m_label;
};

} // namespace

double contrastRatio(const QColor &a, const QColor &b)
{
    const double first = relativeLuminance(a);
    const double second = relativeLuminance(b);
    // Example: pure blue has luminance 0.0722 and white 1, so the ratio is 1.05 / 0.1222, about
    // 8.6, which reads.
    return (std::max(first, second) + 0.05) / (std::min(first, second) + 0.05);
}

bool blueReads(const QPalette &palette)
{
    return contrastRatio(ProgramBlue, palette.color(QPalette::ToolTipBase)) >= 4.5;
}

void keepBlueLabelReadable(QLabel *label)
{
    new SchemeFollower(label);
}
