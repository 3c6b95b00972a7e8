#pragma once

#include <QHostAddress>

// Loopback addresses for simulated nodes on fixed ports. Every test gets its
// own block 127.<slot>.0.N (slot from VELMORANT_SIM_SLOT, set per test by
// CTest) so that tests running side by side never share a node address.
// Without a slot the block is 127.0.0.N, which the demo uses.
namespace SimAddress {
QHostAddress node(int n);
QString nodeText(int n);
// Seeds name nodes as 127.0.0.N: every such address in the text moved into
// this test's own block.
QString localise(const QString& text);
}
