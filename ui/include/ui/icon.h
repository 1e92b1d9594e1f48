#pragma once
// The class library's icon: one picture of the program's resources, reached by its resource name
// in any case. Without a size the icon holds the picture at its own size; with one, scaled to it.
// A name the resources lack leaves the icon without a picture (isNull).
#include <QIcon>
#include <QPixmap>
#include <QString>

class ICON {
public:
    explicit ICON(const QString& resourceName, int loadOption = 0, int width = 0, int height = 0);
    virtual ~ICON() = default;
    ICON(const ICON&) = delete;
    ICON& operator=(const ICON&) = delete;

    const QIcon& handle() const { return icon_; }
    const QPixmap& pixmap() const { return pixmap_; }
    bool isNull() const { return pixmap_.isNull(); }
    QSize size() const { return pixmap_.size(); }
    const QString& resourceName() const { return name_; }
    int loadOption() const { return loadOption_; }

private:
    QString name_;
    int loadOption_ = 0;
    QPixmap pixmap_;
    QIcon icon_;
};
