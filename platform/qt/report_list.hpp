// A report-style list: rows of texts under column titles.
//
// Rows are addressed by position; a new row is inserted at a position and the
// rows from there on move down.  The first column holds the row's label, which
// the user may start to edit (F2, or a click on the selected row); whether the
// edited text is kept is the owner's decision (set_label_edit_end), by default
// it is refused and the label keeps its text.
#pragma once

#include <QString>
#include <QTreeWidget>

#include <functional>

namespace platform {

class ReportList : public QTreeWidget {
public:
    explicit ReportList(QWidget* parent);

    // Appends or inserts a left-aligned column `width` pixels wide.
    void insert_column(int column, const QString& title, int width);
    int column_count() const { return columnCount(); }

    // Inserts a row at `row` (clamped to 0 .. row count) with `label` in the
    // first column; returns its position.
    int insert_item(int row, const QString& label);
    // Sets the text of column `column` of the row at `row`; false when there is
    // no such row or column.
    bool set_item_text(int row, int column, const QString& text);
    QString item_text(int row, int column) const;
    int item_count() const { return topLevelItemCount(); }

    // Width of `text` in pixels in the list's font.
    int string_width(const QString& text) const;

    // Called with the row and the new text when a label edit ends; true keeps
    // the new text.
    void set_label_edit_end(std::function<bool(int row, const QString& text)> handler);
    bool label_edit_end(int row, const QString& text) const;

private:
    std::function<bool(int, const QString&)> label_edit_end_;
};

}  // namespace platform
