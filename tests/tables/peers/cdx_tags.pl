#!/usr/bin/perl
# Prints the tags of a compound index file as Perl XBase::Index reads them, in the order of its tag
# directory: one line per tag with its name, the key and condition texts (hex, so that every blank
# shows), the sort order (0 ascending, 1 descending) and the key length, tab-separated.
# Usage: cdx_tags.pl FILE.CDX
use strict;
use warnings;
use XBase::Index;

my $file = $ARGV[0];
my $top = XBase::Index->new($file, type => 'C') or die XBase::Index->errstr;
for my $tag ($top->tags) {
    my $idx = XBase::Index->new($file, tag => $tag, type => 'C') or die XBase::Index->errstr;
    printf "%s\t%s\t%s\t%d\t%d\n", $tag, unpack('H*', $idx->{'key_string'}), unpack('H*', $idx->{'for_string'}),
        $idx->{'sort_order'}, $idx->{'key_length'};
}
