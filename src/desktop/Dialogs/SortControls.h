#pragma once
// The sort controls every criteria and playlist-file dialog shares: "Order by"
// with the sort field and the direction.
#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <functional>

namespace tsm::dialogs {

class CSortControls {
public:
    explicit CSortControls(QWidget* parent);
    // The three side by side, the field combo taking the room.
    QHBoxLayout* Line() const { return m_Line; }
    QCheckBox* OrderBy() const { return m_OrderBy; }
    QComboBox* Field() const { return m_Field; }
    QComboBox* Direction() const { return m_Direction; }

    // The presenter hears every choice; `refresh` runs after the box is clicked.
    template <typename Presenter>
    void Connect(QObject* owner, Presenter* presenter, const std::function<void()>& refresh) {
        QObject::connect(m_OrderBy, &QCheckBox::clicked, owner, [presenter, refresh](bool ticked) {
            presenter->OnOrderByToggled(ticked);
            refresh();
        });
        QObject::connect(m_Field, QOverload<int>::of(&QComboBox::activated), owner,
                         [presenter](int index) { presenter->OnFieldChosen(index); });
        QObject::connect(m_Direction, QOverload<int>::of(&QComboBox::activated), owner,
                         [presenter](int index) { presenter->OnDirectionChosen(index); });
    }
    void Show(bool orderBy, int field, int direction);

private:
    QHBoxLayout* m_Line;
    QCheckBox* m_OrderBy;
    QComboBox* m_Field;
    QComboBox* m_Direction;
};

}  // namespace tsm::dialogs
