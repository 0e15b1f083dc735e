#pragma once
#include "../src/pch.h"
#include <QtTest/QtTest>
#include <gtest/gtest.h>
#include <gmock/gmock.h>
