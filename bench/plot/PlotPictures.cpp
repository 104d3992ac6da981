// Takes the README's pictures of the plot: the main window with a core
// plotted, three cores drawn over each other, and a core the quick look marks.
// The cores come from the unit simulator's profile; one has a lost contact.
// Run by hand, in a real window (Xvfb will do), once as it is and once with
// QT_SCALE_FACTOR=2:
//     plot_pictures <folder> [name suffix]
#include "FakeUnit.h"
#include "sim/SimulatedCore.h"

#include "settings/Settings.h"
#include "ui/main/Application.h"
#include "ui/widgets/ListBox.h"
#include "ui/main/fMain.h"
#include "ui/plot/CorePlot.h"

#include <QAction>
#include <QDir>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <QToolTip>
#include <cstdio>

namespace {

constexpr qint64 FirstCore = 1734340800; // 2024-12-16 09:20 UTC

QByteArray Dump()
{
    QByteArray dump = "\r\n";
    const char* names[] = {"33R71", "33R72", "33R73", "33R74", "33R75"};
    for (int i = 0; i < 5; ++i) {
        SimulatedCore core =
            MakeSimulatedCore(names[i], FirstCore + i * 1500, 6.1 - 0.05 * i, -15.2, 7 + i);
        if (i == 3) {
            // The wand lost the ice for a while: a flat zero.
            for (size_t p = 120; p < 165 && p < core.points.size(); ++p)
                core.points[p].current = 0;
        }
        dump += "*********************************\r\n";
        for (const QByteArray& line : SimulatedCoreLines(core, "AQT8-012 (2.04)"))
            dump += line + "\r\n";
    }
    return dump + "End of memory!\r\n>";
}

// From the screen, so that a tool tip shows too.
bool Save(QWidget& window, const QString& path)
{
    QTest::qWait(300);
    const QRect frame = window.frameGeometry();
    const bool saved = window.screen()
                           ->grabWindow(0, frame.x(), frame.y(), frame.width(), frame.height())
                           .save(path);
    std::printf("%s %s\n", saved ? "wrote" : "could not write", qPrintable(path));
    return saved;
}

} // namespace

int main(int argc, char** argv)
{
    QTemporaryDir home;
    qputenv("HOME", home.path().toUtf8());
    qputenv("XDG_DATA_HOME", (home.path() + "/data").toUtf8());
    TECMApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: plot_pictures <folder> [name suffix]\n");
        return 2;
    }
    const QDir folder(QString::fromLocal8Bit(argv[1]));
    const QString suffix = argc > 2 ? QString::fromLocal8Bit(argv[2]) : QString();

    TFakeUnit unit;
    unit.Expect("H").Answer("\r\nECM V2.04\r\nSerial #AQT8-012\r\n>").Expect("F").Answer(Dump());
    unit.Start();
    QDir().mkpath(DefaultSettingsFolder());
    {
        TSettings settings;
        settings.SetComPort(unit.PortPath());
        settings.SetDataDir(home.path() + "/export");
    }
    TFormECMMain window;
    window.show();
    if (!QTest::qWaitForWindowExposed(&window))
        return 1;
    window.findChild<QAction*>("ActionConnect")->trigger();
    window.findChild<QAction*>("ActionCollect")->trigger();

    auto* cores = window.findChild<TListBox*>("CoresListBox");
    auto* plot = window.findChild<TCorePlot*>("CorePlot");
    cores->setCurrentRow(1);
    // The pointer over a peak shows its reading.
    QTest::mouseMove(plot, plot->ToWidget({0.2, 3.0}).toPoint());
    bool ok = Save(window, folder.filePath("plot-core" + suffix + ".png"));

    for (int row : {0, 1, 2})
        cores->item(row)->setCheckState(Qt::Checked);
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(plot, &leave);
    ok = Save(window, folder.filePath("plot-overlay" + suffix + ".png")) && ok;

    for (int row : {0, 1, 2})
        cores->item(row)->setCheckState(Qt::Unchecked);
    cores->setCurrentRow(3);
    // The reason for the mark, as the pointer on the core's line shows it.
    const QRect line = cores->visualItemRect(cores->item(3));
    QToolTip::showText(cores->viewport()->mapToGlobal(QPoint(line.left() + 20, line.bottom())),
                       cores->item(3)->toolTip(), cores->viewport());
    ok = Save(window, folder.filePath("plot-quicklook" + suffix + ".png")) && ok;

    unit.Finish();
    window.close();
    return ok ? 0 : 1;
}
