// Holds a serial device open until its standard input closes, the way other
// programs do: "serial" through Qt's serial port (lock file and exclusive
// mode), "exclusive" with exclusive mode only, "plain" with a bare open.
// Prints "ready" once the device is open.
#include <QCoreApplication>
#include <QSerialPort>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    if (argc != 3)
        return 2;
    const char* mode = argv[1];
    const char* path = argv[2];
    QSerialPort port;
    int fd = -1;
    if (strcmp(mode, "serial") == 0) {
        port.setPortName(QString::fromLocal8Bit(path));
        if (!port.open(QIODevice::ReadWrite))
            return 1;
    } else {
        fd = open(path, O_RDWR | O_NOCTTY | O_NONBLOCK);
        if (fd < 0)
            return 1;
        if (strcmp(mode, "exclusive") == 0 && ioctl(fd, TIOCEXCL) != 0)
            return 1;
    }
    std::puts("ready");
    std::fflush(stdout);
    char buffer[64];
    while (read(STDIN_FILENO, buffer, sizeof buffer) > 0) {
    }
    if (fd >= 0)
        close(fd);
    return 0;
}
