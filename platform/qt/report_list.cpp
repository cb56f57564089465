/*
 * Shows rows of texts on a flat QTreeWidget whose top-level items are the rows, and routes label
 * edits through the owner. When an edit ends, the delegate passes row and text to label_edit_end,
 * which asks the stored handler; the model changes only on true. Columns must be inserted before
 * set_item_text can fill them, since it refuses a column beyond the current count.
 */
#include "platform/qt/report_list.hpp"

#include <QHeaderView>
#include <QLineEdit>
#include <QStyledItemDelegate>

namespace platform {

namespace {

// Edits the label column only, and stores an edited label only when the
// list's owner accepts it.
class LabelDelegate : public QStyledItemDelegate {
public:
    explicit LabelDelegate(ReportList* list) : QStyledItemDelegate(list), list_(list) {}

    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                          const QModelIndex& index) const override
    {
        // Item flags hold for a whole row, so the limit to the label is enforced here: without an
        // editor, no edit starts in the other columns.
        if (index.column() != 0)
            return nullptr;
        return QStyledItemDelegate::createEditor(parent, option, index);
    }

    void setModelData(QWidget* editor, QAbstractItemModel* model,
                      const QModelIndex& index) const override
    {
        const auto* line = qobject_cast<QLineEdit*>(editor);
        const QString text = line ? line->text() : QString();
        // The owner is asked while the item still holds the old label; on false nothing is
        // written, so that label stays.
        if (list_->label_edit_end(index.row(), text))
            QStyledItemDelegate::setModelData(editor, model, index);
    }

private:
    ReportList* list_;
};

}  // namespace

ReportList::ReportList(QWidget* parent) : QTreeWidget(parent)
{
    setRootIsDecorated(false);
    setUniformRowHeights(true);
    setItemsExpandable(false);
    setColumnCount(0);
    header()->setStretchLastSection(false);
    header()->setSectionsMovable(false);
    header()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    setEditTriggers(QAbstractItemView::SelectedClicked | QAbstractItemView::EditKeyPressed);
    // setItemDelegate takes no ownership; the list, as parent, deletes the delegate.
    setItemDelegate(new LabelDelegate(this));
}

void ReportList::insert_column(int column, const QString& title, int width)
{
    const int count = columnCount();
    // With 2 columns, 5 becomes 2 (append) and -1 becomes 0.
    column = std::clamp(column, 0, count);
    QStringList titles;
    for (int c = 0; c < count; ++c)
        titles << headerItem()->text(c);
    titles.insert(column, title);
    setColumnCount(count + 1);
    setHeaderLabels(titles);
    for (int c = 0; c <= count; ++c)
        headerItem()->setTextAlignment(c, Qt::AlignLeft | Qt::AlignVCenter);
    header()->resizeSection(column, width);
}

int ReportList::insert_item(int row, const QString& label)
{
    row = std::clamp(row, 0, topLevelItemCount());
    auto* item = new QTreeWidgetItem;
    item->setText(0, label);
    // Items are not editable by default, and the edit triggers would then do nothing.
    item->setFlags(item->flags() | Qt::ItemIsEditable);
    insertTopLevelItem(row, item);
    return row;
}

bool ReportList::set_item_text(int row, int column, const QString& text)
{
    QTreeWidgetItem* item = topLevelItem(row);
    if (!item || column < 0 || column >= columnCount())
        return false;
    item->setText(column, text);
    return true;
}

QString ReportList::item_text(int row, int column) const
{
    const QTreeWidgetItem* item = topLevelItem(row);
    return item ? item->text(column) : QString();
}

int ReportList::string_width(const QString& text) const
{
    return fontMetrics().horizontalAdvance(text);
}

void ReportList::set_label_edit_end(std::function<bool(int, const QString&)> handler)
{
    label_edit_end_ = std::move(handler);
}

bool ReportList::label_edit_end(int row, const QString& text) const
{
    return label_edit_end_ ? label_edit_end_(row, text) : false;
}

}  // namespace platform
