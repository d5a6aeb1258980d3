// Edits when memory runs short: the undo history keeps within what the
// process can get, gives memory back when an edit needs it, and an edit
// that still finds none is refused instead of ending the program.
#include "SWDocument.h"

#include "SWImageDataSource.h"
#include "SWUndoStep.h"

#include "platform/appkit/Alert.h"
#include "platform/appkit/Beep.h"
#include "platform/appkit/UndoManager.h"
#include "platform/foundation/AddressSanitizer.h"
#include "platform/foundation/MemoryBudget.h"

#include <algorithm>
#include <functional>
#include <utility>
#include <new>

namespace {
// Beside the history: the edit at hand may make a picture or two of the
// canvas's size (a turned or resized copy, its buffer), and the program
// itself needs some.
constexpr std::uint64_t kReservedBytes = std::uint64_t(64) << 20;
constexpr std::uint64_t kCanvasesReserved = 3;
#if defined(VELUMO_ADDRESS_SANITIZER)
// The address sanitizer holds freed memory back for a while (its
// quarantine, 256 MB unless set otherwise) before it hands it out again:
// steps let go do not make room at once.
constexpr std::uint64_t kHeldBackAfterFree = std::uint64_t(256) << 20;
#else
constexpr std::uint64_t kHeldBackAfterFree = 0;
#endif

std::function<platform::MemoryBudget::Readings()>& memoryReadings()
{
    static std::function<platform::MemoryBudget::Readings()> readings;
    return readings;
}
} // namespace

void SWDocument::setMemoryReadings(std::function<platform::MemoryBudget::Readings()> readings)
{
    memoryReadings() = std::move(readings);
}

bool SWDocument::withMemory(const std::function<bool()>& attempt)
{
    while (true) {
        try {
            if (attempt())
                return true;
        } catch (const std::bad_alloc&) {
        }
        SWUndoStep::releaseSpareBlocks();
        if (!undoManager()->dropOldestUndoStep())
            return false;
    }
}

void SWDocument::followMemoryBudget()
{
    std::uint64_t canvas = 0;
    if (m_dataSource)
        canvas = std::uint64_t(m_dataSource->mainImage().sizeInBytes());
    const std::uint64_t budget = platform::MemoryBudget::historyBudget(
        memoryReadings() ? memoryReadings()() : platform::MemoryBudget::read(), undoManager()->byteSize(),
        kReservedBytes + kHeldBackAfterFree + kCanvasesReserved * canvas);
    // A budget of 0 would mean none at all: the least is one byte, which
    // keeps the newest step alone.
    undoManager()->setByteBudget(std::size_t(std::max<std::uint64_t>(budget, 1)));
}

void SWDocument::refuseForMemory()
{
    platform::Beep::play();
    platform::Alert alert;
    alert.setStyle(platform::Alert::Style::Warning);
    alert.setMessageText(QStringLiteral("Memory ran short: the change was not made."));
    alert.setInformativeText(QStringLiteral("The picture is as it was. The oldest undo steps were let go to make "
                                            "room, and that was not enough; closing other pictures or programs "
                                            "may help."));
    alert.beginSheetModal(window(), nullptr);
}

bool SWDocument::takeUndoStepOrRefuse()
{
    const std::shared_ptr<SWUndoStep> step = beginUndoStep();
    if (!step) {
        refuseForMemory();
        return false;
    }
    registerUndoStep(step);
    return true;
}
