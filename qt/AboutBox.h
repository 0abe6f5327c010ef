#pragma once
// The About box: the program's icon, name and version, and who wrote it.

#include <QDialog>

class QPushButton;

class CAboutBox : public QDialog {
    Q_OBJECT
  public:
    explicit CAboutBox(QWidget* owner);
    ~CAboutBox() override;

    QPushButton* okButton = nullptr;
};
