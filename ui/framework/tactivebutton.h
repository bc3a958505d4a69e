#pragma once

#include <QAbstractButton>
#include <QPixmap>
#include <QTimer>

namespace varelo::ui {

// A borderless picture button: it paints its current picture stretched over the control and
// the caption centred on it. The mouse-in picture shows while the cursor hovers (a 168 ms timer
// puts the normal picture back once the cursor has left), the mouse-down picture while the left
// button is held, the disabled picture when the control is disabled.
class TActiveButton : public QAbstractButton
{
    Q_OBJECT
public:
    enum class Look { Normal, MouseIn, MouseDown, Disabled };

    explicit TActiveButton(QWidget *parent = nullptr);

    void setPicNormal(const QPixmap &p);
    void setPicOnMouseIn(const QPixmap &p);
    void setPicOnMouseDown(const QPixmap &p);
    void setPicDisabled(const QPixmap &p);
    QPixmap picNormal() const { return m_pics[0][0]; }

    // The control takes the normal picture's size.
    void setAutoSize(bool on);
    bool autoSize() const { return m_autoSize; }
    // Lets the parent show through where the picture is transparent.
    void setTransparent(bool on);

    // What the control shows now (for the pictures and for tests).
    Look look() const;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void changeEvent(QEvent *event) override;

    // Picture sets: [0] unchecked, [1] checked; each Normal, MouseIn, MouseDown, Disabled.
    void setPicture(int set, Look look, const QPixmap &p);
    // The set used now; the check box answers by its state.
    virtual int pictureSet() const { return 0; }
    QPixmap currentPicture() const;

private:
    void checkHover();
    void setHover(bool on);

    QPixmap m_pics[2][4];
    bool m_hover = false;
    bool m_down = false;
    bool m_autoSize = false;
    QTimer m_hoverTimer;
};

// A picture check box: a second set of four pictures for the checked state; a click (and each
// click of a double click) toggles Checked and then fires clicked().
class TActiveCheckBox : public TActiveButton
{
    Q_OBJECT
public:
    explicit TActiveCheckBox(QWidget *parent = nullptr);

    void setPicCheckedNormal(const QPixmap &p) { setPicture(1, Look::Normal, p); }
    void setPicCheckedOnMouseIn(const QPixmap &p) { setPicture(1, Look::MouseIn, p); }
    void setPicCheckedOnMouseDown(const QPixmap &p) { setPicture(1, Look::MouseDown, p); }
    void setPicCheckedDisabled(const QPixmap &p) { setPicture(1, Look::Disabled, p); }

protected:
    int pictureSet() const override { return isChecked() ? 1 : 0; }
};

// A picture radio button: a click leaves it checked, and checking it unchecks every other
// TActiveRadioButton with the same GroupIndex under the same parent.
class TActiveRadioButton : public TActiveCheckBox
{
    Q_OBJECT
public:
    explicit TActiveRadioButton(QWidget *parent = nullptr);

    int groupIndex() const { return m_groupIndex; }
    void setGroupIndex(int index) { m_groupIndex = index; }

protected:
    void nextCheckState() override;

private:
    void uncheckSiblings();
    int m_groupIndex = 0;
};

} // namespace varelo::ui
