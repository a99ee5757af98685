// SPDX-License-Identifier: MIT
#include "app/DeviceCompletion.h"

#include "serial/SerialPort.h"
#include "serial/SerialPortList.h"
#include "serial/TtyDetails.h"
#include "text/PrintableText.h"
#include "widgets/Controls.h"

#include <QLineEdit>

namespace pexa {

DeviceCompletion::DeviceCompletion(QLineEdit& field, DevicePathField& path,
                                   const SerialPortList& list)
    : m_list(list), m_completer(&m_model)
{
    m_completer.setObjectName(QStringLiteral("deviceCompleter"));
    m_completer.setCompletionMode(QCompleter::PopupCompletion);
    m_completer.setModelSorting(QCompleter::UnsortedModel);
    field.setCompleter(&m_completer);
    // The completer is the context, so the connections end with it. The
    // field has taken the candidate's text by now; the path behind it
    // follows. A highlighted candidate is in the field too, and Enter opens
    // it before the completer reports it chosen.
    const auto choose = [this, &path](const QString& chosen) {
        if (const auto found = m_paths.constFind(chosen); found != m_paths.constEnd())
            path.setPath(*found);
    };
    QObject::connect(&m_completer, qOverload<const QString&>(&QCompleter::highlighted),
                     &m_completer, choose);
    QObject::connect(&m_completer, qOverload<const QString&>(&QCompleter::activated), &m_completer,
                     choose);
    QObject::connect(&list, &SerialPortList::portsAdded, &m_completer, [this] { refresh(); });
    QObject::connect(&list, &SerialPortList::portsRemoved, &m_completer, [this] { refresh(); });
    refresh();
}

void DeviceCompletion::refresh()
{
    QStringList links;
    QStringList nodes;
    m_paths.clear();
    const auto add = [this](QStringList& shown, const std::string& path) {
        const QString text = QString::fromStdString(text::printable(path));
        m_paths.insert(text, path);
        shown << text;
    };
    for (const auto& port : m_list.availablePorts()) {
        for (const std::string& link : serialByIdLinks(port->path()))
            add(links, link);
        add(nodes, port->path());
    }
    links.sort();
    m_model.setStringList(links + nodes);
}

} // namespace pexa
