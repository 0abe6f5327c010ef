#pragma once
// The clients view as its screenshot tests show it: in a font of `points`, as wide as its
// columns and `lines` lines of that font high.

#include "ClientTable.h"
#include "ClientsWindow.h"

#include <QFont>
#include <QTableView>

inline void ShowClientsViewAtFont(CClientsWindow& view, int points, int lines) {
    QFont font = view.font();
    font.setPointSize(points);
    view.setFont(font);
    int width = 0;
    for (int column = 0; column < static_cast<int>(kClientColumnCount); ++column)
        width += view.tableView->columnWidth(column);
    view.resize(width + 40, view.fontMetrics().height() * lines);
}
