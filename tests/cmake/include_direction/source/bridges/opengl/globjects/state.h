// A GL state header.
#pragma once
