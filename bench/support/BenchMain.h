#pragma once

#include "platform/foundation/UserDefaults.h"

#include <QGuiApplication>
#include <QTemporaryDir>
#include <QVariantMap>

#include <benchmark/benchmark.h>

// The main of the tool benchmarks: a private settings folder (so no run
// reads or writes the user's), the offscreen platform unless one is asked
// for, and anti-aliasing on as in a fresh install, with the defaults a
// benchmark adds. Benchmarks of document windows run under a QApplication.
template <class Application = QGuiApplication>
inline int runToolBenchmarks(int argc, char** argv, QVariantMap defaults = {})
{
    QTemporaryDir settings;
    qputenv("XDG_CONFIG_HOME", settings.path().toLocal8Bit());
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    Application app(argc, argv);
    defaults.insert(QStringLiteral("AllowAntialias"), true);
    platform::UserDefaults::standard().registerDefaults(defaults);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
