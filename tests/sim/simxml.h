#pragma once

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

// The simulated cameras' own XML reading: namespaces resolved, as a camera
// reads a request (the console reads its answers without them). Elements
// and attributes are named "{namespace}local", or "local" without one.
struct SimXmlElement
{
    QString ns;
    QString local;
    QMap<QString, QString> attributes;
    // The element's own text, its children's left out.
    QString text;
    QList<SimXmlElement> children;
    // Prefix -> namespace, as declared at this element and above it.
    QMap<QString, QString> inScope;

    QString qualified() const { return ns.isEmpty() ? local : QStringLiteral("{%1}%2").arg(ns, local); }
    // The first child of that name (a default element when none).
    const SimXmlElement* child(const QString& ns, const QString& local) const;
    // The element at the end of a path of children, each "{ns}local"; null
    // when a step is missing.
    const SimXmlElement* path(const QStringList& steps) const;
    // The qualified names of the children, in order.
    QStringList childNames() const;
    // A QName text ("dn:Name") resolved against the declarations in scope.
    QString resolve(const QString& qname) const;
};

namespace SimXml {
// False, with the reason, for text that is not well-formed XML or nests
// deeper than 64 elements.
bool read(const QByteArray& bytes, SimXmlElement* root, QString* error = nullptr);
}
