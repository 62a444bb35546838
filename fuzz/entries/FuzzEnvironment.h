#pragma once

namespace tarnwhistle::fuzz
{

/** Points HOME and XDG_CONFIG_HOME at a fresh folder of this process before
    anything resolves the data folder. The test programs have their own. */
void useTemporaryHome();

} // namespace tarnwhistle::fuzz
