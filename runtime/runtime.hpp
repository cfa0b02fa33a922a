// The whole Markgraft runtime in one include.
#pragma once
