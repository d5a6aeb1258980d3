#pragma once

#include <QImage>
#include <QString>

#include <utility>

namespace platform {

// What one of the program's own picture readers gives back: the whole
// picture as a canvas bitmap, or why there is none.
struct ImageReadOutcome {
    enum class Failure {
        None,
        Damaged,     // the data breaks the format's rules or ends early
        CutShort,    // the data ends before the picture does (a reader that can tell)
        Unsupported, // a valid form of the format that we do not read
        NoMemory,    // the canvas bitmap could not be had
        TooLarge,    // the picture is larger than the caller allows
    };

    QImage image;
    Failure failure = Failure::None;
    QString detail; // the reason in a few words, for the user

    bool ok() const { return failure == Failure::None && !image.isNull(); }

    static ImageReadOutcome failed(Failure failure, QString detail = {})
    {
        ImageReadOutcome outcome;
        outcome.failure = failure;
        outcome.detail = std::move(detail);
        return outcome;
    }
    static ImageReadOutcome read(QImage image)
    {
        ImageReadOutcome outcome;
        outcome.image = std::move(image);
        return outcome;
    }
};

} // namespace platform
