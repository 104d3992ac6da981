// Runs the window's Collect Data on the unit that ECM.ini names until it is
// killed: a test kills it part way to see what the saved download kept.
#include "ScriptedDialogs.h"

#include "ui/main/Application.h"
#include "ui/main/fMain.h"

#include <QAction>

int main(int argc, char** argv)
{
    TECMApplication app(argc, argv);
    // No box is expected; one that comes is answered, not waited for.
    InstallDialogs(std::make_unique<TScriptedDialogs>());
    TFormECMMain window;
    window.show();
    window.findChild<QAction*>(QStringLiteral("ActionConnect"))->trigger();
    window.findChild<QAction*>(QStringLiteral("ActionCollect"))->trigger();
    return 0;
}
