/*
 * Draws the program's icon with QPainter on a 32-unit grid scaled to each requested size.
 * ProgramIcon gathers several sizes into one QIcon, and AboutBox puts the 32-pixel drawing beside
 * texts taken from the language tables.
 */
#include "AboutBox.h"

#include <QPainter>
#include <QPixmap>

#include "QtText.h"

namespace compressor {

namespace {

QPixmap IconPixmap(int size) {
    QPixmap pixmap(size, size);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    // Coordinates below are on the 32 by 32 grid. For size 16 the scale is 0.5, so the clamp bar
    // drawn from x 2 to 30 lands at 1 to 15.
    painter.scale(size / 32.0, size / 32.0);
    // The pages, then the cover over them, then the clamp across both.
    painter.setPen(QPen(QColor(90, 90, 90), 1));
    painter.setBrush(QColor(250, 248, 235));
    painter.drawRoundedRect(QRectF(7, 5, 20, 23), 2, 2);
    painter.setBrush(QColor(28, 72, 140));
    painter.drawRoundedRect(QRectF(4, 3, 20, 24), 2, 2);
    painter.setPen(QPen(QColor(250, 248, 235), 1.2));
    painter.drawLine(QPointF(8, 9), QPointF(20, 9));
    painter.drawLine(QPointF(8, 12), QPointF(17, 12));
    painter.setPen(QPen(QColor(120, 80, 10), 1));
    painter.setBrush(QColor(232, 176, 40));
    painter.drawRect(QRectF(2, 17, 28, 5));
    painter.drawRect(QRectF(14, 14, 4, 11));
    return pixmap;
}

}  // namespace

QIcon ProgramIcon() {
    QIcon icon;
    // Several drawn sizes let QIcon choose the pixmap that fits each place the icon appears.
    for (const int size : {16, 24, 32, 48, 64}) icon.addPixmap(IconPixmap(size));
    return icon;
}

std::unique_ptr<QMessageBox> AboutBox(Language language, QWidget* owner) {
    auto box = std::make_unique<QMessageBox>(owner);
    box->setObjectName("aboutBox");
    box->setWindowTitle(QtText(language, WindowText::AboutCaption));
    box->setIconPixmap(IconPixmap(32));
    box->setText(QtText(language, WindowText::AboutLine));
    // The single button has the accept role, so exec returns once it is pressed.
    box->addButton(QtText(language, WindowText::OkButton), QMessageBox::AcceptRole);
    return box;
}

}  // namespace compressor
