// The navigation list's two loaders: XML bytes, or lines taken as
// "label|parent|collapse|info" strings (first byte even: XML, odd: lines).
// Whatever arrives, the rows shown agree with the groups loaded, and
// collapsing and expanding every group keeps them in step.

#include "widgets/qtnavlistmodel.h"

#include <QLoggingCategory>
#include <QStringList>

#include <cstdlib>

namespace {

using Node = QtNavListModel::TreeNode;

Node* nodeAt(const QtNavListModel& model, int row)
{
    return model.index(row, 0).data(Qt::UserRole).value<Node*>();
}

// The rows every group and its open items should give.
int expectedRows(const QtNavListModel& model)
{
    int rows = 0;
    for (int row = 0; row < model.rowCount(); ++row) {
        const Node* node = nodeAt(model, row);
        if (!node)
            std::abort();
        if (node->level == 1)
            rows += 1 + (node->collapse ? 0 : node->children.size());
    }
    return rows;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool quiet = [] {
        QLoggingCategory::setFilterRules(QStringLiteral("velmorant.*=false"));
        return true;
    }();
    Q_UNUSED(quiet)
    if (size < 1)
        return 0;
    const QByteArray bytes(reinterpret_cast<const char*>(data + 1), int(size - 1));

    QtNavListModel model;
    // Something to keep when the input is refused.
    model.setItems({QStringLiteral("A||0|5"), QStringLiteral("a|A|0|")});
    bool loaded = false;
    if (data[0] % 2 == 0)
        loaded = model.loadXml(bytes);
    else
        loaded = model.setItems(QString::fromUtf8(bytes).split(QLatin1Char('\n')));
    if (!loaded && model.rowCount() != 2)
        std::abort();
    if (model.rowCount() != expectedRows(model))
        std::abort();

    // Every row reads, and a double-click on each group row turns it over
    // and back.
    for (int row = 0; row < model.rowCount(); ++row) {
        (void)model.index(row, 0).data(Qt::DisplayRole).toString();
        const Node* node = nodeAt(model, row);
        if (node->level != 1)
            continue;
        const int before = model.rowCount();
        model.collapse(model.index(row, 0));
        if (model.rowCount() != expectedRows(model) || nodeAt(model, row) != node)
            std::abort();
        model.collapse(model.index(row, 0));
        if (model.rowCount() != before)
            std::abort();
    }
    model.collapse(model.index(model.rowCount(), 0));
    return 0;
}
