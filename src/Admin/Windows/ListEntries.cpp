/*
 * Fills list widgets from text and entry pairs and reads back the entries of the selected items.
 * Each item keeps its shown text, and its entry under Qt::UserRole. Two items count as equal only
 * when both match, so the same text with a different entry is replaced. Selection is carried
 * across a refresh by entry, not by row.
 */
#include "ListEntries.h"

#include "Dialogs.h"

#include <QListWidget>
#include <QSet>

#include <utility>
#include <vector>

namespace varkel::admin {
namespace {

constexpr int kEntryRole = Qt::UserRole;

}  // namespace

// Only the items that differ are replaced: a long list that gained or lost a few lines keeps
// every other item, with its selection, and stays where it was scrolled to.
void showKeepingSelection(QListWidget* list, const std::vector<ListEntry>& entries) {
    std::vector<std::pair<QString, QString>> shown;  // text and entry of each new item
    shown.reserve(entries.size());
    for (const ListEntry& entry : entries)
        shown.emplace_back(shared::fromSystem(entry.text), shared::fromSystem(entry.entry));
    // The new list's index can differ from the old list's row, because the tail is matched from
    // each list's own end.
    const auto same = [&](int row, size_t index) {
        const QListWidgetItem* item = list->item(row);
        return item->text() == shown[index].first && item->data(kEntryRole).toString() == shown[index].second;
    };
    const int count = list->count();
    const int wanted = static_cast<int>(shown.size());
    int head = 0;
    while (head < count && head < wanted && same(head, static_cast<size_t>(head))) ++head;
    int tail = 0;
    // The limits stop the tail from overlapping the head: with old A A and new A, head is 1 and
    // the tail limit is 0, so only the last old A is removed.
    while (tail < count - head && tail < wanted - head &&
           same(count - 1 - tail, static_cast<size_t>(wanted - 1 - tail)))
        ++tail;
    // Nothing has changed only when head and tail cover the whole old list and the sizes agree.
    if (head + tail == count && count == wanted) return;

    QSet<QString> selected;
    // Gathered before removal, so an entry that is removed and inserted again is reselected; items
    // in the head and tail keep their own selection.
    for (const QListWidgetItem* item : list->selectedItems()) selected.insert(item->data(kEntryRole).toString());
    list->setUpdatesEnabled(false);
    // Removed from the bottom up, so each lower row still points at the item it meant.
    for (int row = count - tail - 1; row >= head; --row) delete list->takeItem(row);
    for (int index = head; index < wanted - tail; ++index) {
        auto* item = new QListWidgetItem(shown[static_cast<size_t>(index)].first);
        item->setData(kEntryRole, shown[static_cast<size_t>(index)].second);
        list->insertItem(index, item);
        if (selected.contains(shown[static_cast<size_t>(index)].second)) item->setSelected(true);
    }
    list->setUpdatesEnabled(true);
}

std::vector<std::string> selectedEntries(const QListWidget* list) {
    std::vector<std::string> entries;
    // Entries come back in list order, not in the order they were selected.
    for (int i = 0; i < list->count(); ++i)
        if (list->item(i)->isSelected())
            entries.push_back(shared::toSystem(list->item(i)->data(kEntryRole).toString()));
    return entries;
}

}  // namespace varkel::admin
