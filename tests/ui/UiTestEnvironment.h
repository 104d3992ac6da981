#pragma once

#include <QString>
#include <QTemporaryDir>

// Points HOME and the XDG folders at a temporary folder, so that settings, logs
// and the desktop's data folder of a test never touch the real user's folders.
// Create it before the application object.
class TUiTestEnvironment
{
public:
    TUiTestEnvironment();

    QString Root() const { return m_root.path(); }
    // Where the program keeps ECM.ini and its Logs folder.
    QString ProgramDataFolder() const;

private:
    QTemporaryDir m_root;
};

// A Qt Test main with the temporary folders and the program's application
// object, so that escaping exceptions are shown as the program shows them.
#define ECM_UI_TEST_MAIN(TestClass)                                                                \
    int main(int argc, char** argv)                                                                \
    {                                                                                              \
        TUiTestEnvironment environment;                                                            \
        TECMApplication app(argc, argv);                                                           \
        TestClass test;                                                                            \
        return QTest::qExec(&test, argc, argv);                                                    \
    }
