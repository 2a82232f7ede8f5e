#include "ListEntries.h"

#include "Dialogs.h"

#include <QListWidget>

namespace varkel::admin {
namespace {

constexpr int kEntryRole = Qt::UserRole;

}  // namespace

void showKeepingSelection(QListWidget* list, const std::vector<ListEntry>& entries) {
    QStringList selected;
    for (const QListWidgetItem* item : list->selectedItems()) selected << item->data(kEntryRole).toString();
    list->clear();
    for (const ListEntry& entry : entries) {
        auto* item = new QListWidgetItem(shared::fromSystem(entry.text), list);
        item->setData(kEntryRole, shared::fromSystem(entry.entry));
        if (selected.contains(item->data(kEntryRole).toString())) item->setSelected(true);
    }
}

std::vector<std::string> selectedEntries(const QListWidget* list) {
    std::vector<std::string> entries;
    for (int i = 0; i < list->count(); ++i)
        if (list->item(i)->isSelected())
            entries.push_back(shared::toSystem(list->item(i)->data(kEntryRole).toString()));
    return entries;
}

}  // namespace varkel::admin
