// Small free functions every screen calls.
#pragma once

// Tells the main window "Velkaris" that a screen has closed (UM_COMMAND UMC_CHILD_CLOSED). The
// notice is posted: the main window handles it from its own loop, after the closing screen's
// destruction has unwound, never inside it. Nothing happens without the main window.
void NotifyChildClosed();

// 1 when a GiNi navigation variant is installed on the SD card ("\SDMMC\SpeedNavi_GiNi\Bin" or
// "\SDMMC\GNX\Bin" exists), else 0.
int IsGiniInstalled();
