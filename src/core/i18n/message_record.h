#pragma once
// The record type sits in util, so that the folders before i18n (util,
// settings) can name their texts by record too.
#include "core/util/message_record.h"
