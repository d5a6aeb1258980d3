/*
 * A skin's state images are looked up lazily, one state letter at a time, and then composited for
 * drawing. setUp only stores the identifier; each image is looked up on first need and marked with
 * one bit in m_lookedUp, so each letter is tried at most once. When all five letters have been
 * tried, or images are set directly, the pending identifier is cleared and no further look-ups
 * happen. The setters first look up the normal image, so a later lazy look-up cannot overwrite
 * what they set.
 */
#include "KZTexturalSkin.h"

#include "platform/foundation/ExceptionGuard.h"
#include "platform/foundation/SystemLog.h"

#include <cstring>
#include <iterator>
#include <string_view>
#include <utility>

namespace {
// The state letters, in skinStateArray() order, for a bit each.
constexpr char kLetters[] = "nhspd";

// A NUL letter is rejected first, because strchr would otherwise find the terminator and return
// index 5, which is outside the five bits.
int letterIndex(char letter)
{
    const char* const at = letter ? std::strchr(kLetters, letter) : nullptr;
    return at ? int(at - kLetters) : -1;
}

QString letterKey(int index)
{
    return QString(QLatin1Char(kLetters[index]));
}
} // namespace

KZTexturalSkin::KZTexturalSkin(const QString& identifier)
    : KZTexturalSkin(identifier, KZEdgeInsets())
{
}

KZTexturalSkin::KZTexturalSkin(const QString& identifier, const KZEdgeInsets& capInsets)
    : m_capInsets(capInsets)
{
    setUp(identifier);
}

void KZTexturalSkin::setUp(const QString& identifier)
{
    // A new skin starts in the Normal state.
    changeState(Normal);
    if (identifier.isEmpty()) {
        // Told at once, where the skin is made, not when it is first drawn.
        loadImages(identifier);
        return;
    }
    m_pendingIdentifier = identifier;
}

void KZTexturalSkin::loadIfNeeded() const
{
    for (const char letter : std::string_view(kLetters))
        loadIfNeeded(letter);
}

void KZTexturalSkin::loadIfNeeded(char letter) const
{
    if (m_pendingIdentifier.isEmpty())
        return;
    const int index = letterIndex(letter);
    // The bit is set before the look-up, so a letter whose image was not found is not tried again.
    // Whatever exceptionGuard does with a throw, the bit is already set.
    if (index < 0 || (m_lookedUp & (1u << index)))
        return;
    m_lookedUp |= 1u << index;
    platform::exceptionGuard([&] {
        const QString key = letterKey(index);
        const KZImage::Ptr image = lookUp(m_pendingIdentifier, key);
        if (image)
            m_stateImages.insert(key, image);
        // Only the normal letter sets the current image, and it sets it even to null.
        if (index == 0)
            m_currentImage = image;
    });
    // With five letters the full mask is (1 << 5) - 1 = 31. Once every bit is set, the identifier
    // is cleared and later calls return at the first check.
    if (m_lookedUp == (1u << (sizeof kLetters - 1)) - 1)
        m_pendingIdentifier.clear();
}

QMap<QString, KZImage::Ptr> KZTexturalSkin::stateImages() const
{
    loadIfNeeded();
    return m_stateImages;
}

void KZTexturalSkin::setStateImages(const QMap<QString, KZImage::Ptr>& images)
{
    // A later look-up must not replace what is set here; the current image
    // stays the normal one looked up.
    loadIfNeeded('n');
    // Clearing the identifier also stops look-ups for letters not yet tried.
    m_pendingIdentifier.clear();
    m_stateImages = images;
}

KZImage::Ptr KZTexturalSkin::currentImage() const
{
    loadIfNeeded('n');
    return m_currentImage;
}

void KZTexturalSkin::setCurrentImage(const KZImage::Ptr& image)
{
    // The normal image is looked up first so a lazy look-up cannot later replace the image set
    // here.
    loadIfNeeded('n');
    m_currentImage = image;
}

void KZTexturalSkin::changeState(std::uint64_t state)
{
    m_oldState = state;
}

QString KZTexturalSkin::nextLevelTitle(const QString& name)
{
    const int underscore = name.indexOf(QLatin1Char('_'));
    // For example, "123_btn_color" gives "btn_color", and "color" gives a null QString.
    return underscore < 0 ? QString() : name.mid(underscore + 1);
}

QStringList KZTexturalSkin::skinStateArray()
{
    QStringList letters;
    for (int index = 0; index < int(std::size(kLetters)) - 1; ++index)
        letters << letterKey(index);
    return letters;
}

QStringList KZTexturalSkin::candidateNames(const QString& identifier, const QString& letter)
{
    QStringList names;
    // The loop ends at the null name. For example, "123_btn_color" with "h" gives
    // "123_btn_color_h", "btn_color_h" and "color_h".
    for (QString name = identifier; !name.isNull(); name = nextLevelTitle(name))
        names << name + QLatin1Char('_') + letter;
    return names;
}

QMap<QString, KZImage::Ptr> KZTexturalSkin::loadImages(const QString& identifier)
{
    QMap<QString, KZImage::Ptr> images;
    if (identifier.isEmpty()) {
        platform::nsLog(QStringLiteral("*** Error, identifier is nil"));
        return images;
    }
    // This looks up every letter at once. The result is returned, not stored in m_stateImages;
    // only the current image is set here.
    for (const QString& letter : skinStateArray()) {
        if (const KZImage::Ptr image = lookUp(identifier, letter))
            images.insert(letter, image);
    }
    m_currentImage = images.value(QStringLiteral("n"));
    return images;
}

KZImage::Ptr KZTexturalSkin::lookUp(const QString& identifier, const QString& letter) const
{
    for (const QString& name : candidateNames(identifier, letter)) {
        KZImage::Ptr image = KZImage::imageNamed(name);
        // A name counts only when the image exists and its cap-inset version is not null; the
        // first such name wins.
        if (image)
            image = image->resizableImageWithCapInsets(m_capInsets);
        if (image)
            return image;
    }
    return nullptr;
}

void KZTexturalSkin::drawWithFrame(QPainter& painter, const QRectF& frame, QWidget*)
{
    loadIfNeeded('n');
    // Without a normal image nothing is drawn, whatever state bits are set.
    if (!m_stateImages.value(QStringLiteral("n")))
        return;
    static const struct {
        std::uint64_t bit;
        const char* letter;
    } layers[] = {{Normal, "n"}, {Selected, "s"}, {Hover, "h"}, {Pressed, "p"}, {Disabled, "d"}};
    for (const auto& layer : layers) {
        // A layer is drawn only when its bit is in the state; its letter is looked up the first
        // time the layer is needed.
        if (!(m_oldState & layer.bit))
            continue;
        loadIfNeeded(*layer.letter);
        if (const KZImage::Ptr image = m_stateImages.value(QLatin1String(layer.letter)))
            image->drawInRect(painter, frame, QPainter::CompositionMode_SourceOver, 1.0);
    }
}
