#pragma once

#include <QIconEngine>
#include <QImage>
#include <QPixmap>
#include <QSize>
#include <QString>

#include <memory>

// The program's icon, read from its file whenever a window asks for it: a
// new window sends it to the display and no one looks at it again, so its
// pixels are not kept in memory between windows.
//
// A new window asks for it twice in a row, as its native window is made
// and again as its icon is set; the second time takes the pixmap of the
// first, which is let go of once control is back in the event loop. A
// window that shows while a save runs (its progress window) reads and
// converts the picture once, not twice, on the window's thread.
class FileIconEngine final : public QIconEngine
{
public:
    explicit FileIconEngine(QString path);

    QIconEngine* clone() const override;
    QString key() const override;
    bool isNull() override;
    QList<QSize> availableSizes(QIcon::Mode mode, QIcon::State state) override;
    QSize actualSize(const QSize& size, QIcon::Mode mode, QIcon::State state) override;
    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override;
    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State state) override;

private:
    // The last pixmap made, with what it was asked for, until the event
    // loop next turns.
    struct Recent {
        QSize size;
        QIcon::Mode mode = QIcon::Normal;
        QIcon::State state = QIcon::Off;
        QPixmap pixmap;
    };

    // As the PNG it is: an icon made from a file name asks every image
    // format plug-in whether it reads the file, which loads them all.
    QImage readPicture() const;
    QPixmap makePixmap(const QSize& size, QIcon::Mode mode, QIcon::State state);

    QString m_path;
    QSize m_size;
    std::shared_ptr<Recent> m_recent;
};
