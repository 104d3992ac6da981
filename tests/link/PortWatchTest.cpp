// Finding the unit's device again after it went away, and never another one.
#include "link/PortWatch.h"
#include "FakeUnit.h"

#include <QFile>
#include <QHash>
#include <gtest/gtest.h>
#include <memory>

namespace {

// Same as the identity helper, but without description or maker, which finding a device does not
// use here.
TPortIdentity Usb(const char* name, quint16 vendor, quint16 product, const char* serial)
{
    TPortIdentity port;
    port.PortName = QString::fromLatin1(name);
    port.SystemLocation = "/dev/" + port.PortName;
    port.VendorId = vendor;
    port.ProductId = product;
    port.SerialNumber = QString::fromLatin1(serial);
    return port;
}

// Takes the name and location separately, so a link name can point at a node with another path.
TPortIdentity Plain(const QString& name, const QString& location)
{
    TPortIdentity port;
    port.PortName = name;
    port.SystemLocation = location;
    return port;
}

// Where names lead on the pretend system: listed names lead to their node.
TPortWatch::TResolver Resolver(const std::vector<TPortIdentity>& ports,
                               QHash<QString, QString> links = {})
{
    // Each listed port resolves from both its name and its own location to that location. Links
    // passed in are kept unless a listed key overrides them, because insert replaces an existing
    // key.
    for (const TPortIdentity& port : ports) {
        links.insert(port.PortName, port.SystemLocation);
        links.insert(port.SystemLocation, port.SystemLocation);
    }
    // The map is captured by value, so the resolver outlives the caller's argument. An unknown
    // name gives an empty QString, which stands for "leads nowhere".
    return [links](const QString& name) { return links.value(name); };
}

// A link path that no listing names; a pseudo-terminal unit opened by this name can be found
// through it.
const QString StableLink = "/tmp/unit-link/ttyECM";
const QString ById = "/dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A9X3K2-if00-port0";

} // namespace

TEST(PortWatch, FindsTheSameDeviceOnly)
{
    const TPortIdentity unit = Usb("ttyUSB0", 0x0403, 0x6001, "A9X3K2");
    // Same identity as the unit, but opened by its by-id link, so a find is expected to give back
    // the link name, not the node name.
    TPortIdentity unitById = unit;
    unitById.PortName = ById;
    const TPortIdentity cheap = Usb("ttyUSB0", 0x1a86, 0x7523, "");
    const TPortIdentity pty = Plain("/dev/pts/5", "/dev/pts/5");
    const TPortIdentity ptyByLink = Plain(StableLink, "/dev/pts/5");

    struct Case
    {
        const char* name;
        TPortIdentity unit;
        std::vector<TPortIdentity> ports;
        QHash<QString, QString> links;
        QString found; // the name to open; empty: not found
    };
    // An identified unit is found only by the same vendor, product and serial. If several claim
    // the serial, the one at its old place wins, else none does. With no serial, it is found only
    // at its old place. With no identity, it is found only by a name that is not its own node
    // path, and only while that name leads to a node the listing does not identify.
    const Case cases[] = {
        {"gone", unit, {}, {}, ""},
        {"back at its place", unit, {Usb("ttyUSB0", 0x0403, 0x6001, "A9X3K2")}, {}, "ttyUSB0"},
        {"back elsewhere",
         unit,
         {Usb("ttyUSB0", 0x067b, 0x2303, "X1"), Usb("ttyUSB1", 0x0403, 0x6001, "A9X3K2")},
         {},
         "ttyUSB1"},
        {"same model, other serial, at its place",
         unit,
         {Usb("ttyUSB0", 0x0403, 0x6001, "B7Q1Z0")},
         {},
         ""},
        {"other maker with the same serial",
         unit,
         {Usb("ttyUSB0", 0x10c4, 0xea60, "A9X3K2")},
         {},
         ""},
        {"opened by its by-id link, back elsewhere",
         unitById,
         {Usb("ttyUSB1", 0x0403, 0x6001, "A9X3K2")},
         {{ById, "/dev/ttyUSB1"}},
         ById},
        {"two claim the serial, one at its place",
         unit,
         {Usb("ttyUSB1", 0x0403, 0x6001, "A9X3K2"), Usb("ttyUSB0", 0x0403, 0x6001, "A9X3K2")},
         {},
         "ttyUSB0"},
        {"two claim the serial, neither at its place",
         unit,
         {Usb("ttyUSB1", 0x0403, 0x6001, "A9X3K2"), Usb("ttyUSB2", 0x0403, 0x6001, "A9X3K2")},
         {},
         ""},
        {"no serial, back at its place",
         cheap,
         {Usb("ttyUSB0", 0x1a86, 0x7523, "")},
         {},
         "ttyUSB0"},
        {"no serial, one like it elsewhere", cheap, {Usb("ttyUSB1", 0x1a86, 0x7523, "")}, {}, ""},
        // A device node by its own path may be another device by now (a
        // pseudo-terminal's number is given out again).
        {"no identity, its path leads to a device", pty, {}, {{"/dev/pts/5", "/dev/pts/5"}}, ""},
        {"no identity, its path is gone", pty, {}, {}, ""},
        {"no identity, by a stable link that leads to a device",
         ptyByLink,
         {},
         {{StableLink, "/dev/pts/9"}},
         StableLink},
        {"no identity, its link is gone", ptyByLink, {}, {}, ""},
        {"no identity, an identified device where its link leads",
         ptyByLink,
         {Usb("ttyUSB0", 0x0403, 0x6001, "A9X3K2")},
         {{StableLink, "/dev/ttyUSB0"}},
         ""},
        {"no identity, an unidentified device where its link leads",
         ptyByLink,
         {Plain("pts/9", "/dev/pts/9"), Usb("ttyUSB0", 0x0403, 0x6001, "A9X3K2")},
         {{StableLink, "/dev/pts/9"}},
         StableLink},
    };
    for (const Case& c : cases) {
        // The resolver knows this case's listed ports plus its extra links.
        const auto found = TPortWatch::FindIn(c.unit, c.ports, Resolver(c.ports, c.links));
        EXPECT_EQ(found ? found->Name : QString(), c.found) << c.name;
        if (found) {
            // Any device found for an identified unit must be the same device; for a unit with no
            // identity this check always passes.
            EXPECT_TRUE(SameDevice(found->Port, c.unit) || !c.unit.HasUsbIdentity()) << c.name;
        }
    }

    // A device the system identifies that sits where an unidentified unit was
    // is a different device.
    TPortIdentity usbAtPlace = Usb("ttyUSB0", 0x0403, 0x6001, "A9X3K2");
    const TPortIdentity plainUnit = Plain("ttyUSB0", "/dev/ttyUSB0");
    // The unit has no identity and the listed device at /dev/ttyUSB0 has one, so they are
    // different devices and nothing is found.
    EXPECT_FALSE(TPortWatch::FindIn(plainUnit, {usbAtPlace}, Resolver({usbAtPlace})));
}

TEST(PortWatch, SeesTheDeviceComeBack)
{
    std::vector<TPortIdentity> present;
    const TPortIdentity unit = Usb("ttyUSB0", 0x0403, 0x6001, "A9X3K2");
    // Both callbacks capture present by reference, so each Find sees the listing as it is at that
    // call; the resolver is rebuilt from it each time.
    TPortWatch watch(
        unit, [&present] { return present; },
        [&present](const QString& name) { return Resolver(present)(name); });
    EXPECT_EQ(watch.Unit(), unit);
    // An empty listing finds nothing, and so does the same model with another serial. Only after
    // the matching serial appears at ttyUSB1 is it found there, under that name and location.
    EXPECT_FALSE(watch.Find());
    present = {Usb("ttyUSB0", 0x0403, 0x6001, "Z0Z0Z0")};
    EXPECT_FALSE(watch.Find());
    present.push_back(Usb("ttyUSB1", 0x0403, 0x6001, "A9X3K2"));
    const auto found = watch.Find();
    ASSERT_TRUE(found);
    EXPECT_EQ(found->Name, "ttyUSB1");
    EXPECT_EQ(found->Port.SystemLocation, "/dev/ttyUSB1");
}

TEST(PortWatch, PseudoTerminalOnTheSystemByItsPath)
{
    // The system's own listing and paths: a pseudo-terminal is never listed,
    // and its path is no identity; a stable link to it is.
    auto unit = std::make_unique<TFakeUnit>(TFakeUnit::AtStableLink);
    const QString path = unit->SlavePath();
    // Opened by its own node path, the unit has no identity to go by, so Find refuses it even
    // while it is present.
    TPortWatch byPath(IdentifyPort(path, SystemPortIdentities(), ResolveDevicePath(path)));
    EXPECT_FALSE(byPath.Find());
    const QString link = unit->PortPath();
    // Opened by the stable link, it is found under the link name.
    TPortWatch byLink(IdentifyPort(link, SystemPortIdentities(), ResolveDevicePath(link)));
    const auto found = byLink.Find();
    ASSERT_TRUE(found);
    EXPECT_EQ(found->Name, link);
    unit.reset();
    // Once the unit is gone its link leads nowhere, so nothing is found.
    EXPECT_FALSE(byLink.Find());
}
