// The file list's rows and cells, their data and images, and the row states
// (selected, checked, focused) that most of the window's commands filter on.

#include "ReportCtrl.h"

#include <QItemSelection>
#include <QScrollBar>

#include <algorithm>
#include <charconv>

namespace zorvane {

// --- Rows and cells -----------------------------------------------------------

QModelIndex CReportCtrl::RowIndex(int row, int column) const {
    // Builds the model index that selection, focus and scrolling calls take; the one-argument
    // calls below rely on the column's default.
    return reportModel->index(row, column);
}

int CReportCtrl::RowCount() const {
    // A call from another thread is re-run on the window thread and its result handed back; every
    // public method here that touches the model or selection starts with this check.
    if (!IsWindowThread()) {
        return OnWindowThread([&] { return RowCount(); });
    }
    return reportModel->Rows();
}

int CReportCtrl::InsertRow(int row, const QString& text, unsigned states, int image) {
    if (!IsWindowThread()) {
        return OnWindowThread([&] { return InsertRow(row, text, states, image); });
    }
    // An open cell edit is closed before any row numbers shift.
    FinishCellEdit(true);
    // A negative row inserts nothing and returns -1. A row past the end is clamped to an append:
    // with 5 rows, InsertRow(9, ...) inserts at 5 and returns 5.
    if (row < 0) {
        return -1;
    }
    row = std::min(row, reportModel->Rows());
    reportModel->InsertItem(row, text, image);
    ApplyRowStates(row, states);
    return row;
}

int CReportCtrl::AppendRows(std::vector<NewRow>& rows) {
    if (!IsWindowThread()) {
        return OnWindowThread([&] { return AppendRows(rows); });
    }
    FinishCellEdit(true);
    // The returned value is the index the first of the new rows gets, taken before the model
    // grows.
    const int first = reportModel->Rows();
    reportModel->AppendItems(rows);
    return first;
}

QString CReportCtrl::CellText(int row, int column) const {
    if (!IsWindowThread()) {
        return OnWindowThread([&] { return CellText(row, column); });
    }
    // An out-of-range row or column gives an empty text rather than an error.
    if (!reportModel->IsRow(row) || !reportModel->IsColumn(column)) {
        return {};
    }
    return reportModel->At(row).texts[size_t(column)];
}

bool CReportCtrl::SetCellText(int row, int column, const QString& text) {
    if (!IsWindowThread()) {
        return OnWindowThread([&] { return SetCellText(row, column, text); });
    }
    // The edit is closed even when the cell turns out not to exist, and then false is returned.
    FinishCellEdit(true);
    if (!reportModel->IsRow(row) || !reportModel->IsColumn(column)) {
        return false;
    }
    reportModel->SetText(row, column, text);
    return true;
}

QString CReportCtrl::NumberText(double value, int decimals) {
    // printf's "%.*f" in the C locale, rounding ties to even as it does, and
    // never with a locale's decimal comma.
    const int places = decimals >= 0 ? decimals : 6;
    // Fixed notation of the largest double needs 309 digits before the point, so 330 plus the
    // places leaves room for sign and point; if to_chars still fails, QString::number is the
    // fallback.
    std::vector<char> buffer(size_t(places) + 330);
    const auto written = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value,
                                       std::chars_format::fixed, places);
    QString text = written.ec == std::errc()
                       ? QString::fromLatin1(buffer.data(), written.ptr - buffer.data())
                       : QString::number(value, 'f', places);
    if (decimals < 0) {
        while (text.endsWith(u'0')) {
            text.chop(1);
        }
        while (text.endsWith(u'.')) {
            text.chop(1);
        }
    }
    return text;
}

bool CReportCtrl::SetCellNumber(int row, int column, double value, int decimals) {
    // Goes through SetCellText, which does the thread check and the range check.
    return SetCellText(row, column, NumberText(value, decimals));
}

bool CReportCtrl::DeleteRow(int row, bool selectNext) {
    if (!IsWindowThread()) {
        return OnWindowThread([&] { return DeleteRow(row, selectNext); });
    }
    if (!reportModel->IsRow(row)) {
        return false;
    }
    if (IsEditing()) {
        // The text being typed into a row that goes away has nowhere to go.
        FinishCellEdit(editRow != row);
    }
    // The next row is selected before the removal, so afterwards it sits at the deleted row's
    // index.
    if (selectNext && reportModel->IsRow(row + 1)) {
        ApplyRowStates(row + 1, Selected);
    }
    reportModel->RemoveItems(row, 1);
    return true;
}

int CReportCtrl::DeleteRows(unsigned filter) {
    if (!IsWindowThread()) {
        return OnWindowThread([&] { return DeleteRows(filter); });
    }
    // The filter is turned into a per-row mark, and the mask overload does the removal.
    return DeleteRows(MatchingRows(filter));
}

// Runs only on the window thread, as reached from the filter overload. A mask shorter than the
// list leaves the rows past its end in place, and a mask marking nothing returns 0 without
// touching the model.
int CReportCtrl::DeleteRows(const std::vector<char>& marked) {
    FinishCellEdit(false);
    const int rows = reportModel->Rows();
    // The rows go in one model reset, whose cost does not grow with what a
    // screen reader holds on to; selection, focus and the scroll position
    // are carried over to the rows that stay.
    const std::vector<char> selected = SelectedRowMask();
    const int focused = currentIndex().isValid() ? currentIndex().row() : -1;
    const int scrolled = verticalScrollBar()->value();
    std::vector<char> keptSelected;
    keptSelected.reserve(size_t(rows));
    int newFocus = -1;
    int kept = 0;
    // Worked focus case: rows 0 to 4, row 2 focused, rows 1 and 2 marked. Kept rows are 0, 3 and
    // 4, newFocus becomes 1, and the focus lands on the row that was row 3.
    for (int row = 0; row < rows; ++row) {
        const bool goes = size_t(row) < marked.size() && marked[size_t(row)] != 0;
        if (goes) {
            if (row == focused) {
                // As the list view does: the focus moves on to the row that
                // takes the focused one's place.
                newFocus = kept;
            }
            continue;
        }
        if (row == focused) {
            newFocus = kept;
        }
        keptSelected.push_back(selected[size_t(row)]);
        ++kept;
    }
    if (kept == rows) {
        return 0;
    }
    const bool wasUpdating = updatesEnabled();
    setUpdatesEnabled(false);
    const int deleted = reportModel->RemoveMarkedItems(marked);
    SelectRows(keptSelected, true);
    // When the focused row was the last one and was deleted, newFocus equals kept, so it is
    // clamped to the new last row.
    if (newFocus >= 0 && kept > 0) {
        selectionModel()->setCurrentIndex(RowIndex(std::min(newFocus, kept - 1)),
                                          QItemSelectionModel::NoUpdate);
    }
    verticalScrollBar()->setValue(scrolled);
    // The update state found on entry is restored, so a caller that had already turned updates off
    // keeps them off.
    setUpdatesEnabled(wasUpdating);
    return deleted;
}

MediaFileInfo* CReportCtrl::GetRowData(int row) const {
    if (!IsWindowThread()) {
        return OnWindowThread([&] { return GetRowData(row); });
    }
    // The row's record pointer, or null for an out-of-range row; ApplyRowColours reads its invalid
    // flag to paint the row red.
    return reportModel->IsRow(row) ? reportModel->At(row).report.rowData : nullptr;
}

bool CReportCtrl::SetRowData(int row, MediaFileInfo* record) {
    if (!IsWindowThread()) {
        return OnWindowThread([&] { return SetRowData(row, record); });
    }
    if (!reportModel->IsRow(row)) {
        return false;
    }
    // Stores the pointer as given; nothing here deletes an earlier one.
    reportModel->At(row).report.rowData = record;
    return true;
}

bool CReportCtrl::SetRowImage(int row, int image) {
    if (!IsWindowThread()) {
        return OnWindowThread([&] { return SetRowImage(row, image); });
    }
    if (!reportModel->IsRow(row)) {
        return false;
    }
    reportModel->At(row).image = image;
    // With no columns there is no cell to repaint, but the image number is stored anyway.
    if (reportModel->Columns() > 0) {
        const QModelIndex cell = RowIndex(row);
        emit reportModel->dataChanged(cell, cell, {Qt::DecorationRole});
    }
    return true;
}

int CReportCtrl::RowImage(int row) const {
    if (!IsWindowThread()) {
        return OnWindowThread([&] { return RowImage(row); });
    }
    return reportModel->IsRow(row) ? reportModel->At(row).image : -1;
}

int CReportCtrl::AddSmallImage(const QIcon& icon) {
    if (!IsWindowThread()) {
        return OnWindowThread([&] { return AddSmallImage(icon); });
    }
    reportModel->images.append(icon);
    // The returned number is the icon's position in the list, the value SetRowImage and RowImage
    // deal in.
    return int(reportModel->images.size() - 1);
}

void CReportCtrl::SetSmallImages(const QList<QIcon>& icons) {
    if (!IsWindowThread()) {
        return OnWindowThread([&] { SetSmallImages(icons); });
    }
    reportModel->images = icons;
    // Replacing the list can change what every row's image number shows, so the icons of all rows
    // are repainted.
    reportModel->CellsChanged(0, reportModel->Rows() - 1, Qt::DecorationRole);
}

// --- Row states -----------------------------------------------------------------

std::vector<char> CReportCtrl::SelectedRowMask() const {
    // One char per row, 1 where the row is selected; ranges are clipped to the model's rows.
    std::vector<char> mask(size_t(reportModel->Rows()), 0);
    const QItemSelection selection = selectionModel()->selection();
    for (const QItemSelectionRange& range : selection) {
        for (int row = std::max(range.top(), 0); row <= range.bottom() && row < reportModel->Rows();
             ++row) {
            mask[size_t(row)] = 1;
        }
    }
    return mask;
}

std::vector<int> CReportCtrl::SelectedRows() const {
    const std::vector<char> mask = SelectedRowMask();
    std::vector<int> rows;
    for (size_t row = 0; row < mask.size(); ++row) {
        if (mask[row] != 0) {
            // Indices come out in ascending order.
            rows.push_back(int(row));
        }
    }
    return rows;
}

std::vector<char> CReportCtrl::MatchingRows(unsigned filter) const {
    const int rows = reportModel->Rows();
    // The AllRows bit overrides every other bit in the filter.
    if ((filter & AllRows) != 0) {
        return std::vector<char>(size_t(rows), 1);
    }
    std::vector<char> matching = SelectedRowMask();
    const int focus = currentIndex().row();
    for (int row = 0; row < rows; ++row) {
        const unsigned states = (matching[size_t(row)] != 0 ? Selected : Unselected) |
                                (reportModel->At(row).checked ? Checked : Unchecked) |
                                (row == focus ? Focused : Unfocused);
        // A row matches when its state word holds every bit of the filter. Selected|Checked
        // matches rows that are both; Selected|Unselected matches none, since each row has exactly
        // one bit of each pair; a filter of 0 matches all rows.
        matching[size_t(row)] = (states & filter) == filter ? 1 : 0;
    }
    return matching;
}

void CReportCtrl::SelectRows(const std::vector<char>& rows, bool select) {
    // One selection of row runs: thousands of single selections would each
    // notify the views.
    QItemSelection runs;
    const int count = int(rows.size());
    for (int row = 0; row < count; ++row) {
        if (rows[size_t(row)] == 0) {
            continue;
        }
        int last = row;
        while (last + 1 < count && rows[size_t(last + 1)] != 0) {
            ++last;
        }
        // A mask of {1,1,0,1} gives two ranges, rows 0 to 1 and row 3. Selecting adds to the
        // existing selection and clears nothing.
        runs.append(QItemSelectionRange(RowIndex(row), RowIndex(last)));
        row = last;
    }
    if (!runs.isEmpty()) {
        selectionModel()->select(
            runs, (select ? QItemSelectionModel::Select : QItemSelectionModel::Deselect) |
                      QItemSelectionModel::Rows);
    }
}

unsigned CReportCtrl::QueryRowStates(int row) const {
    if (!IsWindowThread()) {
        return OnWindowThread([&] { return QueryRowStates(row); });
    }
    if (!reportModel->IsRow(row)) {
        // Out-of-range rows report no state bits at all, which no filter built from the pairs
        // matches.
        return 0;
    }
    const bool selected = selectionModel()->isRowSelected(row, {});
    return (selected ? Selected : Unselected) |
           (reportModel->At(row).checked ? Checked : Unchecked) |
           (currentIndex().row() == row ? Focused : Unfocused);
}

bool CReportCtrl::ApplyRowStates(int row, unsigned states) {
    if (!IsWindowThread()) {
        return OnWindowThread([&] { return ApplyRowStates(row, states); });
    }
    // An empty request succeeds even for a row that does not exist.
    if (states == 0) {
        return true;
    }
    if (!reportModel->IsRow(row) || reportModel->Columns() == 0) {
        return false;
    }
    const QModelIndex index = RowIndex(row);
    // Selected is applied before Unselected and Checked before Unchecked, so a request holding
    // both of a pair ends deselected or unchecked.
    if ((states & Selected) != 0) {
        selectionModel()->select(index, QItemSelectionModel::Select | QItemSelectionModel::Rows);
    }
    if ((states & Unselected) != 0) {
        selectionModel()->select(index, QItemSelectionModel::Deselect | QItemSelectionModel::Rows);
    }
    if ((states & Checked) != 0) {
        reportModel->At(row).checked = true;
    }
    if ((states & Unchecked) != 0) {
        reportModel->At(row).checked = false;
    }
    // Moving the focus mark is not a request to scroll; callers that want the
    // row seen say so.
    const bool scrolls = hasAutoScroll();
    setAutoScroll(false);
    if ((states & Focused) != 0) {
        selectionModel()->setCurrentIndex(index, QItemSelectionModel::NoUpdate);
    }
    // Unfocused clears the focus only when this row holds it; another row's focus is left alone.
    if ((states & Unfocused) != 0 && currentIndex().row() == row) {
        selectionModel()->setCurrentIndex({}, QItemSelectionModel::NoUpdate);
    }
    setAutoScroll(scrolls);
    return true;
}

int CReportCtrl::CountRows(unsigned filter) const {
    if (!IsWindowThread()) {
        return OnWindowThread([&] { return CountRows(filter); });
    }
    if ((filter & AllRows) != 0) {
        return reportModel->Rows();
    }
    const std::vector<char> matching = MatchingRows(filter);
    const int count = int(std::count(matching.begin(), matching.end(), char(1)));
    return count;
}

int CReportCtrl::NextRow(unsigned filter, int after) const {
    if (!IsWindowThread()) {
        return OnWindowThread([&] { return NextRow(filter, after); });
    }
    // Any after below -1 counts as -1, so NextRow(filter, -1) searches from row 0.
    const int start = std::max(after, -1) + 1;
    if (start >= reportModel->Rows()) {
        return -1;
    }
    if ((filter & AllRows) != 0) {
        return start;
    }
    // Only a filter of exactly Selected takes this path. With ranges 2 to 4 and 8 to 9 and after =
    // 3, start is 4; the candidates are 4 and 8, and 4 is returned.
    if (filter == Selected) {
        // The common question ("the first selected row") without a pass over
        // every row.
        int best = -1;
        for (const QItemSelectionRange& range : selectionModel()->selection()) {
            const int candidate = std::max(range.top(), start);
            if (candidate <= range.bottom() && (best < 0 || candidate < best)) {
                best = candidate;
            }
        }
        return best;
    }
    const std::vector<char> matching = MatchingRows(filter);
    const auto found = std::find(matching.begin() + start, matching.end(), char(1));
    if (found != matching.end()) {
        return int(found - matching.begin());
    }
    return -1;
}

int CReportCtrl::ApplyStatesToRows(unsigned filter, unsigned states) {
    if (!IsWindowThread()) {
        return OnWindowThread([&] { return ApplyStatesToRows(filter, states); });
    }
    const int rows = reportModel->Rows();
    const std::vector<char> matching = MatchingRows(filter);
    const int count = int(std::count(matching.begin(), matching.end(), char(1)));
    // The count of matching rows is returned even when nothing is applied.
    if (count == 0 || states == 0 || reportModel->Columns() == 0) {
        return count;
    }
    if ((states & Selected) != 0) {
        SelectRows(matching, true);
    }
    if ((states & Unselected) != 0) {
        SelectRows(matching, false);
    }
    for (int row = 0; row < rows; ++row) {
        if (matching[size_t(row)] != 0) {
            if ((states & Checked) != 0) {
                reportModel->At(row).checked = true;
            }
            if ((states & Unchecked) != 0) {
                reportModel->At(row).checked = false;
            }
        }
    }
    if ((states & (Focused | Unfocused)) != 0) {
        // One row holds the focus mark: given to each row in turn, the last
        // one keeps it.
        int last = rows - 1;
        // This loop always stops, because count > 0 guarantees at least one matching row.
        while (matching[size_t(last)] == 0) {
            --last;
        }
        ApplyRowStates(last, states & (Focused | Unfocused));
        // If the focus was on a matching row and Unfocused was requested, it is cleared there too.
        if ((states & Unfocused) != 0 && currentIndex().isValid() &&
            matching[size_t(currentIndex().row())] != 0) {
            ApplyRowStates(currentIndex().row(), Unfocused);
        }
    }
    return count;
}

void CReportCtrl::InvertSelection() {
    if (!IsWindowThread()) {
        return OnWindowThread([&] { InvertSelection(); });
    }
    std::vector<char> mask = SelectedRowMask();
    for (char& selected : mask) {
        selected = selected != 0 ? 0 : 1;
    }
    // The old selection is cleared first, since SelectRows only adds to it.
    selectionModel()->clearSelection();
    SelectRows(mask, true);
}

int CReportCtrl::MoveRow(int from, int to) {
    if (!IsWindowThread()) {
        return OnWindowThread([&] { return MoveRow(from, to); });
    }
    if (!reportModel->IsRow(from)) {
        return -1;
    }
    FinishCellEdit(true);
    // The target is clamped into the list, and the row's final index is returned; an invalid
    // source gives -1.
    to = std::clamp(to, 0, reportModel->Rows() - 1);
    reportModel->MoveItem(from, to);
    return to;
}

void CReportCtrl::EnsureRowVisible(int row) {
    if (!IsWindowThread()) {
        return OnWindowThread([&] { EnsureRowVisible(row); });
    }
    if (reportModel->IsRow(row) && reportModel->Columns() > 0) {
        // This is the explicit scroll that ApplyRowStates leaves to its callers.
        scrollTo(RowIndex(row), QAbstractItemView::EnsureVisible);
    }
}

} // namespace zorvane
