#include "ui/Application.h"
#include "ui/Dialogs.h"
#include "ui/fMain.h"

int main(int argc, char* argv[])
{
    TECMApplication app(argc, argv);
    TECMApplication::setApplicationName(ApplicationTitle());
    try {
        TFormECMMain form;
        form.show();
        TECMApplication::exec();
    } catch (const std::exception& error) {
        ShowException(ExceptionMessage(error));
    } catch (...) {
        ShowException(QString());
    }
    return 0;
}
