// Telling serial devices apart by what the system knows of them.
#include "link/PortIdentity.h"
#include "FakeUnit.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Builds a listed identity with vendor, product and serial; the location is "/dev/" plus the name,
// so "ttyUSB0" gives "/dev/ttyUSB0". Description and maker default to empty, and the description
// cases show that empty parts are left out.
TPortIdentity Usb(const char* name, quint16 vendor, quint16 product, const char* serial,
                  const char* description = "", const char* maker = "")
{
    TPortIdentity port;
    port.PortName = QString::fromLatin1(name);
    port.SystemLocation = "/dev/" + port.PortName;
    port.VendorId = vendor;
    port.ProductId = product;
    port.SerialNumber = QString::fromLatin1(serial);
    port.Description = QString::fromLatin1(description);
    port.Manufacturer = QString::fromLatin1(maker);
    return port;
}

// Builds an identity with a name and a location only, leaving vendor, product and serial at their
// defaults. A name starting with '/' is its own location, so "/dev/pts/3" stays as it is, while
// "ttyUSB0" becomes "/dev/ttyUSB0".
TPortIdentity Plain(const char* name)
{
    TPortIdentity port;
    port.PortName = QString::fromLatin1(name);
    port.SystemLocation = port.PortName.startsWith('/') ? port.PortName : "/dev/" + port.PortName;
    return port;
}

} // namespace

// When both sides carry a serial number, vendor, product and serial decide and the place does not.
// When neither side has one, the place decides. A serial on one side only, or an identity against
// none, never matches, even at the same place.
TEST(PortIdentity, SameDeviceByIdentityElsePlace)
{
    struct Case
    {
        const char* name;
        TPortIdentity a;
        TPortIdentity b;
        bool same;
    };
    // A default identity has an empty name and location, so two of them must not count as the same
    // device just because their empty places are equal.
    TPortIdentity nowhere;
    const Case cases[] = {
        {"same serial, other place", Usb("ttyUSB0", 0x0403, 0x6001, "A9X3K2"),
         Usb("ttyUSB1", 0x0403, 0x6001, "A9X3K2"), true},
        {"same model, other serial", Usb("ttyUSB0", 0x0403, 0x6001, "A9X3K2"),
         Usb("ttyUSB0", 0x0403, 0x6001, "B7Q1Z0"), false},
        {"other vendor, same serial", Usb("ttyUSB0", 0x0403, 0x6001, "A9X3K2"),
         Usb("ttyUSB0", 0x10c4, 0x6001, "A9X3K2"), false},
        {"other product, same serial", Usb("ttyUSB0", 0x0403, 0x6001, "A9X3K2"),
         Usb("ttyUSB0", 0x0403, 0x6015, "A9X3K2"), false},
        {"no serial, same place", Usb("ttyUSB0", 0x1a86, 0x7523, ""),
         Usb("ttyUSB0", 0x1a86, 0x7523, ""), true},
        {"no serial, other place", Usb("ttyUSB0", 0x1a86, 0x7523, ""),
         Usb("ttyUSB1", 0x1a86, 0x7523, ""), false},
        {"serial against none", Usb("ttyUSB0", 0x0403, 0x6001, "A9X3K2"),
         Usb("ttyUSB0", 0x0403, 0x6001, ""), false},
        {"no identity, same place", Plain("/dev/pts/3"), Plain("/dev/pts/3"), true},
        {"no identity, other place", Plain("/dev/pts/3"), Plain("/dev/pts/4"), false},
        {"identity against none at one place", Usb("ttyUSB0", 0x0403, 0x6001, "A9X3K2"),
         Plain("ttyUSB0"), false},
        {"nowhere", nowhere, nowhere, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(SameDevice(c.a, c.b), c.same) << c.name;
        // Each case is also checked with its arguments swapped, so SameDevice must give the same
        // answer either way round.
        EXPECT_EQ(SameDevice(c.b, c.a), c.same) << c.name << " (turned round)";
    }
}

// The parts present are joined by ", " in this order: description, manufacturer, "serial number"
// with the serial, then "USB" with vendor:product as four lowercase hex digits each. Empty parts
// are dropped, and a port with none of them gives an empty string.
TEST(PortIdentity, DescriptionSaysWhatTheSystemKnows)
{
    struct Case
    {
        TPortIdentity port;
        const char* text;
    };
    const Case cases[] = {
        {Usb("ttyUSB0", 0x0403, 0x6001, "A9X3K2", "FT232R USB UART", "FTDI"),
         "FT232R USB UART, FTDI, serial number A9X3K2, USB 0403:6001"},
        {Usb("ttyUSB1", 0x067b, 0x2303, "", "Prolific USB-Serial Controller", "Prolific"),
         "Prolific USB-Serial Controller, USB 067b:2303"},
        {Usb("ttyACM0", 0x2341, 0x0043, "75830333238351F0B1D1", "", "Arduino (www.arduino.cc)"),
         "Arduino (www.arduino.cc), serial number 75830333238351F0B1D1, USB 2341:0043"},
        {Plain("ttyS4"), ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(DescribePort(c.port), QString::fromLatin1(c.text)) << c.text;
}

TEST(PortIdentity, PortOpenedByNameOrPathTakesItsListing)
{
    const std::vector<TPortIdentity> ports = {
        Usb("ttyUSB0", 0x0403, 0x6001, "A9X3K2", "FT232R USB UART", "FTDI"),
        Usb("ttyUSB1", 0x1a86, 0x7523, "")};

    // The opened name is a listed name, so the whole listing entry comes back unchanged.
    TPortIdentity byName = IdentifyPort("ttyUSB1", ports, "/dev/ttyUSB1");
    EXPECT_EQ(byName, ports[1]);

    // A link name is not in the listing. It is expected to keep that name, but to take the
    // location and serial of the listed entry at the resolved location, so it counts as the same
    // device as ports[0].
    const QString byId = "/dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A9X3K2-if00-port0";
    TPortIdentity byPath = IdentifyPort(byId, ports, "/dev/ttyUSB0");
    EXPECT_EQ(byPath.PortName, byId);
    EXPECT_EQ(byPath.SystemLocation, "/dev/ttyUSB0");
    EXPECT_EQ(byPath.SerialNumber, "A9X3K2");
    EXPECT_TRUE(SameDevice(byPath, ports[0]));

    // A pseudo-terminal is not listed: its place is all there is.
    TPortIdentity pty = IdentifyPort("/tmp/ecm/unit", ports, "/dev/pts/7");
    EXPECT_EQ(pty.PortName, "/tmp/ecm/unit");
    EXPECT_EQ(pty.SystemLocation, "/dev/pts/7");
    EXPECT_FALSE(pty.HasUsbIdentity());

    // An empty resolved location means the device is gone. The location then falls back to "/dev/"
    // plus the name, with no identity.
    TPortIdentity gone = IdentifyPort("ttyUSB5", ports, QString());
    EXPECT_EQ(gone.SystemLocation, "/dev/ttyUSB5");
    EXPECT_FALSE(gone.HasUsbIdentity());
}

// A symlink resolves to the node it points at, and a node resolves to itself. A missing path, a
// bare name with no such device, and an empty string all give an empty string.
TEST(PortIdentity, PathsLeadToTheDeviceNode)
{
    TFakeUnit unit;
    QTemporaryDir dir;
    const QString link = dir.path() + "/ecm-unit";
    // The link checks below depend on this symlink, so the test stops if it cannot be made.
    ASSERT_TRUE(QFile::link(unit.PortPath(), link));
    EXPECT_EQ(ResolveDevicePath(link), unit.PortPath());
    EXPECT_EQ(ResolveDevicePath(unit.PortPath()), unit.PortPath());
    EXPECT_EQ(ResolveDevicePath(dir.path() + "/none"), QString());
    EXPECT_EQ(ResolveDevicePath("ttyECMNoSuchDevice"), QString());
    EXPECT_EQ(ResolveDevicePath(""), QString());
}
