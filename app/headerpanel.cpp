/*
 * Lays out one row with the logo and the maker on the left and the source's model on the right,
 * where "---" stands until showModel() sets a text.
 */
#include "headerpanel.h"

#include "logo.h"
#include "panelparts.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPixmap>

HeaderPanel::HeaderPanel(QWidget* parent) : QFrame(parent) {
    setUpPanel(this, "headerPanel");
    auto* header = new QHBoxLayout(this);
    header->setContentsMargins(8, 6, 12, 6);
    auto* logoLabel = new QLabel(this);
    logoLabel->setObjectName("logoLabel");
    logoLabel->setPixmap(tezLogo(40));
    QLabel* makerLabel = makePanelLabel("Korvan Zedededuro GmbH", this, "title");
    makerLabel->setObjectName("makerLabel");
    modelLabel_ = makePanelLabel("---", this, "title");
    modelLabel_->setObjectName("modelLabel");
    header->addWidget(logoLabel);
    header->addSpacing(12);
    header->addWidget(makerLabel);
    // Takes up the spare width, which keeps the model at the right edge.
    header->addStretch(1);
    header->addWidget(modelLabel_);
}

void HeaderPanel::showModel(const QString& model) {
    modelLabel_->setText(model);
}
