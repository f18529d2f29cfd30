// The hardware status: a C.C. (constant current) and an O.L. (overload)
// indicator per phase, each shown while the source's status word sets its
// bit.
#pragma once

#include <QFrame>

#include <cstdint>

class HardwareStatusPanel : public QFrame {
    Q_OBJECT
public:
    explicit HardwareStatusPanel(QWidget* parent);

    // 0 shows none.
    void showStatusWord(std::int32_t status);
};
