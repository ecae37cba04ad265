// Layout pieces the settings page builds with until the panel's shared helpers land.
#pragma once

#include <QColor>
#include <QLabel>
#include <QRect>
#include <QString>
#include <QWidget>

namespace bb::desktop::settings_layout {

// A rounded card filled with the control background colour.
class CardView : public QWidget {
  Q_OBJECT
 public:
  explicit CardView(QWidget* parent = nullptr);

 protected:
  void paintEvent(QPaintEvent* event) override;
};

QFont font_of_size(int pixel_size);
QLabel* make_label(const QString& text, const QRect& frame, int pixel_size, QWidget* parent,
                   const QColor& colour = QColor());
QWidget* add_separator(int y, int width, QWidget* parent);
int text_height(const QString& text, int width, int pixel_size);
QLabel* add_header(const QString& title, QWidget* page);

}  // namespace bb::desktop::settings_layout
