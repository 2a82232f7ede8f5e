// The console's list boxes: each item shows a text and keeps the list file's entry it stands for
// (the Locked Files list shows each lock's holder beside it), and a refresh keeps the selection
// of the entries that are still listed, so that a command chosen just after it still works on them.
#pragma once

#include <string>
#include <vector>

class QListWidget;

namespace varkel::admin {

struct ListEntry {
    std::string text;   // as shown
    std::string entry;  // the list file's entry
};

void showKeepingSelection(QListWidget* list, const std::vector<ListEntry>& entries);
std::vector<std::string> selectedEntries(const QListWidget* list);

}  // namespace varkel::admin
