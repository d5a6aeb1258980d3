#include "Geometry.h"

#include <QStringView>

namespace platform {

bool isEmptyRect(const QRectF& r)
{
    return !(r.width() > 0.0) || !(r.height() > 0.0);
}

QRectF unionRect(const QRectF& a, const QRectF& b)
{
    if (isEmptyRect(a))
        return b;
    if (isEmptyRect(b))
        return a;
    return a.normalized().united(b.normalized());
}

static QString numberText(double v)
{
    // Whole numbers print without a fraction, as the settings file expects.
    return QString::number(v, 'g', 17);
}

QString stringFromSize(const QSizeF& size)
{
    return QStringLiteral("{%1, %2}").arg(numberText(size.width()), numberText(size.height()));
}

QSizeF sizeFromString(const QString& text)
{
    // Read by hand, not with a regular expression: the first window reads a
    // size, and the expression engine's compiler would stay in memory for
    // it alone. Blanks are the six of ASCII, as in the settings file.
    const auto blank = [](QChar c) {
        const char16_t u = c.unicode();
        return u == u' ' || (u >= u'\t' && u <= u'\r');
    };
    QStringView rest(text);
    const auto skipBlanks = [&] {
        while (!rest.isEmpty() && blank(rest.front()))
            rest = rest.mid(1);
    };
    const auto take = [&](char16_t c) {
        skipBlanks();
        if (rest.isEmpty() || rest.front() != QChar(c))
            return false;
        rest = rest.mid(1);
        return true;
    };
    const auto number = [&](double& value) {
        skipBlanks();
        qsizetype length = 0;
        while (length < rest.size() && QStringView(u"-+0123456789.eE").contains(rest[length]))
            ++length;
        bool ok = false;
        value = length > 0 ? rest.left(length).toDouble(&ok) : 0.0;
        rest = rest.mid(length);
        return ok;
    };
    double w = 0, h = 0;
    if (!take(u'{') || !number(w) || !take(u',') || !number(h) || !take(u'}'))
        return QSizeF(0, 0);
    skipBlanks();
    return rest.isEmpty() ? QSizeF(w, h) : QSizeF(0, 0);
}

} // namespace platform
