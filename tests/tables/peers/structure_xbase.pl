#!/usr/bin/perl
# Prints a table's structure as Perl XBase reads it, in the form of structure_dbfread.py.
use strict;
use warnings;
use XBase;

my $t = XBase->new($ARGV[0]) or die XBase->errstr;
my @names = $t->field_names;
my @types = $t->field_types;
my @lens = $t->field_lengths;
my @decs = $t->field_decimals;
printf "%d\t%d\t%d\n", $t->version, $t->{'header_len'}, $t->{'record_len'};
printf "%s\t%s\t%d\t%d\n", $names[$_], $types[$_], $lens[$_], $decs[$_] || 0 for 0 .. $#names;
