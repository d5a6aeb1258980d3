/*
 * Adapts a logging interface that takes the method name and a long line number onto Debug. The
 * caller's file argument is discarded and the fixed file "x" is passed instead. Every level entry,
 * including the message-less overloads, forwards through Debug::output, verify or
 * showFunctionEnterOrLeave, so the shared settings and filter decide what is printed.
 */
#include "VTRDebug.h"

#include "Debug.h"

namespace {
constexpr const char* kFixedFile = "x";

void out(Debug::Level level, const QString& message, const QString& function, long line)
{
    // The long line is narrowed to int for Debug.
    Debug::output(level, message, kFixedFile, function, int(line));
}
} // namespace

void VTRDebug::v(const QString& m, const QString&, const QString& f, long l) { out(Debug::Level::VBO, m, f, l); }
void VTRDebug::i(const QString& m, const QString&, const QString& f, long l) { out(Debug::Level::INF, m, f, l); }
void VTRDebug::t(const QString& m, const QString&, const QString& f, long l) { out(Debug::Level::TRK, m, f, l); }
void VTRDebug::w(const QString& m, const QString&, const QString& f, long l) { out(Debug::Level::WRN, m, f, l); }
void VTRDebug::e(const QString& m, const QString&, const QString& f, long l) { out(Debug::Level::ERR, m, f, l); }
void VTRDebug::errorMessage(const QString& m, const QString&, const QString& f, long l) { out(Debug::Level::ERR, m, f, l); }

void VTRDebug::verify(bool condition, const QString& m, const QString&, const QString& f, long l)
{
    // Debug::verify sends a false condition as an ERR line through output, so the
    // precondition-failure function can run.
    Debug::verify(condition, m, kFixedFile, f, int(l));
}

void VTRDebug::showFunctionEnter(const QString& m, const QString&, const QString& f, long l)
{
    Debug::showFunctionEnterOrLeave(true, m, kFixedFile, f, int(l));
}

void VTRDebug::showFunctionLeave(const QString& m, const QString&, const QString& f, long l)
{
    Debug::showFunctionEnterOrLeave(false, m, kFixedFile, f, int(l));
}

void VTRDebug::errorMessage(const QString& file, const QString& function, long line)
{
    // Forwards to the message-taking overload with a default message, and that overload ignores
    // the file argument too.
    errorMessage(QStringLiteral("*** Error Got ***"), file, function, line);
}

void VTRDebug::verify(bool condition, const QString& file, const QString& function, long line)
{
    verify(condition, QStringLiteral("Verify failed."), file, function, line);
}

void VTRDebug::showFunctionEnter(const QString& file, const QString& function, long line)
{
    showFunctionEnter(QString(), file, function, line);
}

void VTRDebug::showFunctionLeave(const QString& file, const QString& function, long line)
{
    showFunctionLeave(QString(), file, function, line);
}

void VTRDebug::doCustomConfigOneTimeWithDebugLevel(long debugLevel, long debugLevelOfShowLeaveFunction,
                                                   bool enableDebugMessage)
{
    // Levels outside 1..6 become nullopt and are replaced by INF and VBO. The call passes empty
    // function slots, so lines go to the system log, no failure function is installed, and the
    // one-time rule still applies.
    const auto level = Debug::levelFromRaw(int(debugLevel));
    const auto leaveLevel = Debug::levelFromRaw(int(debugLevelOfShowLeaveFunction));
    Debug::doCustomConfigOneTime(level.value_or(Debug::Level::INF), leaveLevel.value_or(Debug::Level::VBO), {}, {},
                                 enableDebugMessage);
}
