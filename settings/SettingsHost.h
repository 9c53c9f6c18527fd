// What the settings dialog needs of whoever opens it.
#pragma once

#include "settings/TvProfile.h"

namespace brisvane {

class SettingsHost {
public:
    virtual ~SettingsHost() = default;
    // The profiles the dialog shows, and changes on Ok.
    virtual TvProfiles& EditedProfiles() = 0;
    // Ok has changed the profiles: the names go onto the TV buttons.
    virtual void ShowTvNames() = 0;
};

} // namespace brisvane
