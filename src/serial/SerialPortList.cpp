// Placeholder until the udev-backed list lands: an empty list, no watch.
#include "serial/SerialPortList.h"

#include "platform/NotificationCenter.h"
#include "serial/SerialPort.h"

namespace pexa {

struct SerialPortList::Private
{
    NotificationCenter& center;
    std::vector<std::shared_ptr<SerialPort>> ports;
};

SerialPortList& SerialPortList::shared()
{
    static SerialPortList list(NotificationCenter::defaultCenter());
    return list;
}

SerialPortList::SerialPortList(NotificationCenter& center) : d(new Private{center, {}}) {}
SerialPortList::~SerialPortList() = default;
void SerialPortList::start() {}
const std::vector<std::shared_ptr<SerialPort>>& SerialPortList::availablePorts() const
{
    return d->ports;
}

} // namespace pexa
