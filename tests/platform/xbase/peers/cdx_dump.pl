#!/usr/bin/perl
# Prints one tag of a compound index as Perl XBase::Index reads it, in stored order: one line per
# entry, the key (character keys in hex, numeric keys as %.17g) and the record number, tab-separated.
# Usage: cdx_dump.pl FILE.CDX TAG C|N
use strict;
use warnings;
use XBase::Index;

my ($file, $tag, $type) = @ARGV;
die "usage: cdx_dump.pl FILE TAG TYPE\n" unless defined $type;
my $idx = XBase::Index->new($file, tag => $tag, type => $type) or die XBase::Index->errstr;
$idx->prepare_select or die $idx->errstr;
binmode STDOUT;
while (my ($key, $recno) = $idx->fetch) {
    my $k = $type eq 'N' ? sprintf('%.17g', $key) : unpack('H*', $key);
    print "$k\t$recno\n";
}
die $idx->errstr if $idx->errstr;
