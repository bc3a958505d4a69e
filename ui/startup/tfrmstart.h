#pragma once

#include "framework/tfrmbase.h"

namespace varelo::ui {

// The splash window: a borderless 400 by 301 picture shown while the program starts.
class TfrmStart : public TfrmBase
{
    Q_OBJECT
public:
    explicit TfrmStart(QWidget *parent = nullptr);

    // Shows the window, paints it at once and waits 3000 ms (skipped when
    // VARELO_NO_SPLASH_WAIT=1) without taking user input.
    void showAndWait();

protected:
    void paintEvent(QPaintEvent *event) override;
};

} // namespace varelo::ui
