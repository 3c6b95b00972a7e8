/*
 * Parses bytes into a tree of SimXmlElement values with QXmlStreamReader, and lets callers walk
 * and query that tree. read() keeps a stack of open elements. Each start tag pushes an element
 * that carries its parent's prefix map plus its own declarations, text goes to the element on top,
 * and each end tag pops the element into its parent or, at the outermost level, into *root.
 */
#include "simxml.h"

#include <QXmlStreamReader>

const SimXmlElement* SimXmlElement::child(const QString& childNs, const QString& childLocal) const
{
    // The scan runs in document order, so the first match wins; null comes back when no child
    // matches.
    for (const SimXmlElement& c : children)
        if (c.ns == childNs && c.local == childLocal)
            return &c;
    return nullptr;
}

const SimXmlElement* SimXmlElement::path(const QStringList& steps) const
{
    const SimXmlElement* at = this;
    // Each step goes one level down, into the first child whose qualified name equals the step; an
    // empty list gives this element itself.
    for (const QString& step : steps) {
        const SimXmlElement* next = nullptr;
        for (const SimXmlElement& c : at->children)
            if (c.qualified() == step) {
                next = &c;
                break;
            }
        if (!next)
            return nullptr;
        at = next;
    }
    return at;
}

QStringList SimXmlElement::childNames() const
{
    QStringList names;
    for (const SimXmlElement& c : children)
        names.append(c.qualified());
    return names;
}

QString SimXmlElement::resolve(const QString& qname) const
{
    // Without a colon, colon is -1, so prefix stays empty and mid(0) keeps the whole name; a
    // default namespace declaration is stored under that empty prefix. For example, "dn:Name" with
    // dn mapped to "urn:a" gives "{urn:a}Name".
    const int colon = qname.indexOf(QLatin1Char(':'));
    const QString prefix = colon < 0 ? QString() : qname.left(colon);
    const QString local = qname.mid(colon + 1);
    // An unknown prefix yields an empty string, while an unprefixed name with no default namespace
    // comes back bare.
    if (!inScope.contains(prefix))
        return colon < 0 ? local : QString();
    return QStringLiteral("{%1}%2").arg(inScope.value(prefix), local);
}

namespace SimXml {

bool read(const QByteArray& bytes, SimXmlElement* root, QString* error)
{
    QXmlStreamReader reader(bytes);
    QList<SimXmlElement> stack;
    bool haveRoot = false;
    while (!reader.atEnd()) {
        switch (reader.readNext()) {
        case QXmlStreamReader::StartElement: {
            // The check runs before the push, so 64 open elements pass and the 65th start tag
            // fails.
            if (stack.size() >= 64) {
                if (error)
                    *error = QStringLiteral("too deep");
                return false;
            }
            SimXmlElement e;
            e.ns = reader.namespaceUri().toString();
            e.local = reader.name().toString();
            // The parent's map is copied, so declarations inside one subtree never reach its
            // siblings.
            e.inScope = stack.isEmpty() ? QMap<QString, QString>() : stack.last().inScope;
            const QXmlStreamNamespaceDeclarations decls = reader.namespaceDeclarations();
            for (const QXmlStreamNamespaceDeclaration& d : decls)
                e.inScope.insert(d.prefix().toString(), d.namespaceUri().toString());
            const QXmlStreamAttributes attrs = reader.attributes();
            for (const QXmlStreamAttribute& a : attrs) {
                const QString ans = a.namespaceUri().toString();
                e.attributes.insert(ans.isEmpty() ? a.name().toString()
                                                  : QStringLiteral("{%1}%2").arg(ans, a.name().toString()),
                                    a.value().toString());
            }
            stack.append(e);
            break;
        }
        case QXmlStreamReader::Characters:
            // Text outside the root is dropped; text on both sides of a child element is joined
            // here.
            if (!stack.isEmpty())
                stack.last().text += reader.text();
            break;
        case QXmlStreamReader::EndElement: {
            // An element is complete when it closes, so it is appended whole to its parent.
            SimXmlElement done = stack.takeLast();
            if (stack.isEmpty()) {
                *root = done;
                haveRoot = true;
            } else {
                stack.last().children.append(done);
            }
            break;
        }
        default:
            break;
        }
    }
    if (reader.hasError() || !haveRoot) {
        if (error)
            *error = reader.hasError() ? reader.errorString() : QStringLiteral("no element");
        return false;
    }
    return true;
}

} // namespace SimXml
