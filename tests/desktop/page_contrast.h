// Whether a page can be read: its texts and icons are found in a picture of the page as it is
// drawn, and each must stand out from what lies behind it.
#pragma once

#include <QAbstractButton>
#include <QColor>
#include <QHash>
#include <QImage>
#include <QLabel>
#include <QStringList>
#include <QWidget>

#include <algorithm>
#include <cmath>
#include <string>

namespace bb::testing {

// Relative luminance and contrast ratio as the web's accessibility guidelines define them.
inline double luminance(const QColor& color) {
  const auto channel = [](double value) {
    return value <= 0.03928 ? value / 12.92 : std::pow((value + 0.055) / 1.055, 2.4);
  };
  return 0.2126 * channel(color.redF()) + 0.7152 * channel(color.greenF()) +
         0.0722 * channel(color.blueF());
}

inline double contrast(const QColor& a, const QColor& b) {
  const double la = luminance(a);
  const double lb = luminance(b);
  return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// The contrast of the pixel in `area` most unlike the area's commonest colour (its background).
inline double ink_contrast(const QImage& image, const QRect& area) {
  QHash<QRgb, int> counts;
  for (int y = area.top(); y <= area.bottom(); ++y) {
    for (int x = area.left(); x <= area.right(); ++x) ++counts[image.pixel(x, y)];
  }
  QRgb background = 0;
  int most = -1;
  for (auto it = counts.cbegin(); it != counts.cend(); ++it) {
    if (it.value() > most) {
      most = it.value();
      background = it.key();
    }
  }
  double strongest = 1.0;
  for (auto it = counts.cbegin(); it != counts.cend(); ++it) {
    strongest = std::max(strongest, contrast(QColor(it.key()), QColor(background)));
  }
  return strongest;
}

// "name: text (contrast)" of every enabled, visible text or icon on `page` whose strongest ink
// reaches less than `minimum` contrast against its background, as the page is drawn now.
inline QStringList faint_texts(QWidget& page, double minimum = 2.5) {
  const QImage image = page.grab().toImage().convertToFormat(QImage::Format_RGB32);
  const double ratio = image.devicePixelRatio();
  QStringList faint;
  for (QWidget* widget : page.findChildren<QWidget*>()) {
    if (!widget->isVisibleTo(&page) || !widget->isEnabled()) continue;
    QString shown;
    if (const auto* label = qobject_cast<QLabel*>(widget)) {
      shown = label->text().trimmed();
      if (shown.isEmpty() && !label->pixmap().isNull()) shown = QStringLiteral("(picture)");
    } else if (const auto* button = qobject_cast<QAbstractButton*>(widget)) {
      shown = button->text().trimmed();
      if (shown.isEmpty() && !button->icon().isNull()) shown = QStringLiteral("(icon)");
    }
    if (shown.isEmpty()) continue;
    // The part of the widget that can be seen, clipped by its ancestors (scroll areas).
    QRect area(widget->mapTo(&page, QPoint(0, 0)), widget->size());
    for (const QWidget* ancestor = widget->parentWidget(); ancestor != nullptr && ancestor != &page;
         ancestor = ancestor->parentWidget()) {
      area &= QRect(ancestor->mapTo(&page, QPoint(0, 0)), ancestor->size());
    }
    if (area.width() < 6 || area.height() < 6) continue;
    const QRect pixels(QPoint(static_cast<int>(area.left() * ratio), static_cast<int>(area.top() * ratio)),
                       QPoint(static_cast<int>(area.right() * ratio), static_cast<int>(area.bottom() * ratio)));
    const double measured = ink_contrast(image, pixels & image.rect());
    if (measured < minimum) {
      faint << QStringLiteral("%1: %2 (%3)").arg(widget->objectName(), shown.left(40)).arg(measured, 0, 'f', 2);
    }
  }
  return faint;
}

// The same as one line per faint text, "" when every text is readable.
inline std::string faint_report(QWidget& page) {
  return faint_texts(page).join(QLatin1Char('\n')).toStdString();
}

}  // namespace bb::testing
